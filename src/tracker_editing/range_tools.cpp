/*
 * Area tools that change many cells at once: transpose, masked find and replace, spreading, volume
 * echoes, command slides, pitch slides and the renumbering of instruments. Most tools turn the
 * selection or an AreaChoice into AreaPart rectangles, one per block, and changeArea walks them
 * with an instrument filter, building one CompoundEdit so that each tool is one undo step. The
 * selection-only tools edit the current block through one makeBlockChange, reading from an
 * unchanged copy wherever written cells would otherwise be read again. find moves the song
 * position and the context's cursor instead of editing. organizeInstruments pairs a slot move with
 * a rewrite of the instrument numbers in every block.
 */
#include "tracker_editing/range_tools.h"

#include "app/message_sink.h"
#include "audio/note_playback.h"
#include "edit/block_edits.h"
#include "edit/compound_edit.h"
#include "edit/module_editor.h"
#include "model/change_notifier.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "tracker_editing/command_selector.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace sx::tools {

namespace {

constexpr const char* kNoSelection = "No selection.";

// One block's share of an area: lines and tracks, inclusive.
struct AreaPart {
    std::size_t song = 0;
    std::size_t block = 0;
    int firstLine = 0;
    int lastLine = 0;
    int firstTrack = 0;
    int lastTrack = 0;
};

// A present selection overrides choice.area and gives one part in the current block, even where it
// reaches past the block's edge. Without a selection, each block named by the area is taken whole.
// CurrentTrack gives nothing when the cursor track lies past the block's width.
std::vector<AreaPart> areaParts(const RangeContext& context, AreaChoice choice) {
    std::vector<AreaPart> parts;
    const Module& module = context.module();
    const Selection& s = context.selection;
    if (s.present) {
        if (s.part == PartMode::Commands) return parts; // notes only: nothing to do
        parts.push_back({context.songIndex(), context.blockIndex(), s.firstLine, s.lastLine,
                         s.firstTrack, s.lastTrack});
        return parts;
    }
    const auto wholeBlock = [&](std::size_t song, std::size_t block) {
        const Block& b = *module.song(song)->block(block);
        parts.push_back({song, block, 0, b.lines() - 1, 0, b.tracks() - 1});
    };
    switch (choice.area) {
    case ToolArea::AllSongs:
        for (std::size_t song = 0; song < module.songCount(); ++song)
            for (std::size_t block = 0; block < module.song(song)->blockCount(); ++block)
                wholeBlock(song, block);
        break;
    case ToolArea::CurrentSong:
        for (std::size_t block = 0; block < context.song().blockCount(); ++block)
            wholeBlock(context.songIndex(), block);
        break;
    case ToolArea::CurrentBlock:
        wholeBlock(context.songIndex(), context.blockIndex());
        break;
    case ToolArea::CurrentTrack: {
        const Block& b = *context.block();
        if (context.track < b.tracks())
            parts.push_back({context.songIndex(), context.blockIndex(), 0, b.lines() - 1,
                             context.track, context.track});
        break;
    }
    }
    return parts;
}

using CellVisitor = std::function<void(NoteCell&, Block&, int line, int track)>;

// Walks each part's tracks line by line, keeping the instrument in effect;
// with the filter, only cells of the current instrument are visited. All
// parts together are one step.
void changeArea(RangeContext& context, AreaChoice choice, const std::string& name,
                const CellVisitor& visit) {
    const auto wanted = static_cast<std::uint8_t>(context.module().currentInstrument() + 1);
    auto edit = std::make_unique<CompoundEdit>(name);
    for (const AreaPart& part : areaParts(context, choice)) {
        edit->add(makeBlockChange(name, context.module(), part.song, part.block, [&](Block& block) {
            for (int track = part.firstTrack; track <= part.lastTrack; ++track) {
                std::uint8_t inEffect = 0;
                for (int line = part.firstLine; line <= part.lastLine; ++line) {
                    // Skipped cells outside the block also leave inEffect unchanged.
                    if (!block.contains(line, track)) continue;
                    NoteCell& cell = block.note(line, track);
                    if (cell.instrument != 0) inEffect = cell.instrument;
                    if (choice.onlyCurrentInstrument && inEffect != wanted) continue;
                    visit(cell, block, line, track);
                }
            }
        }));
    }
    if (!edit->empty()) context.editor.perform(std::move(edit));
}

// The note is checked together with each command page in turn, and the first matching page is
// reported through `page` when it is asked for.
bool cellMatches(const MaskedCell& pattern, const Block& block, int line, int track,
                 int* page = nullptr) {
    const NoteCell& note = block.note(line, track);
    for (int p = 0; p < block.pages(); ++p) {
        if (matches(pattern, note, block.command(line, track, p))) {
            if (page != nullptr) *page = p;
            return true;
        }
    }
    return false;
}

// Unlike range's validSelection, this checks only the corner and does not check the sizes, and it
// prints the status message itself.
bool hasSelectionOrSay(const RangeContext& context) {
    const Block* block = context.block();
    const Selection& s = context.selection;
    if (s.present && block != nullptr && block->contains(s.firstLine, s.firstTrack)) return true;
    showStatus(kNoSelection);
    return false;
}

// A negative page, or one the block does not have, falls back to page 0.
int viewPage(const Block& block, int page) {
    return page >= 0 && page < block.pages() ? page : 0;
}

} // namespace

// Only notes from 1 to LastPitch move; 0 and higher values stay. ChangeOctave folds the result by
// 12 until it fits; for example, note 5 moved by -12 gives -7, which folds back to 5. Delete
// empties the whole note cell, including its instrument.
void transpose(RangeContext& context, int amount, OutOfRangeNotes outOfRange, AreaChoice choice) {
    changeArea(context, choice, "Transpose", [&](NoteCell& cell, Block&, int, int) {
        if (cell.note < 1 || cell.note > note::LastPitch) return;
        int moved = cell.note + amount;
        if (moved >= 1 && moved <= note::LastPitch) {
            cell.note = static_cast<std::uint8_t>(moved);
            return;
        }
        switch (outOfRange) {
        case OutOfRangeNotes::ChangeOctave:
            while (moved > note::LastPitch)
                moved -= 12;
            while (moved < 1)
                moved += 12;
            cell.note = static_cast<std::uint8_t>(moved);
            break;
        case OutOfRangeNotes::LeaveUnchanged:
            break;
        case OutOfRangeNotes::Delete:
            cell = NoteCell{};
            break;
        }
    });
}

// Every page is tested against the note as it was before any page rewrote it, so a note that page
// 0 changed can still match on page 1. The count is of cells, not of pages.
int replaceAll(RangeContext& context, const MaskedCell& source, const MaskedCell& destination,
               AreaChoice choice) {
    int changed = 0;
    changeArea(context, choice, "Replace", [&](NoteCell& cell, Block& block, int line, int track) {
        const NoteCell original = cell;
        bool any = false;
        for (int page = 0; page < block.pages(); ++page) {
            CommandCell& command = block.command(line, track, page);
            if (!matches(source, original, command)) continue;
            NoteCell written = original;
            writeMasked(destination, written, command);
            cell = written;
            any = true;
        }
        if (any) ++changed;
    });
    return changed;
}

// The search starts one step away from the cursor, so the cursor cell itself is never matched. On
// a match, the song position moves under its lock, and the context's line, track and page follow
// the matching page before a Position change is announced.
bool find(RangeContext& context, const MaskedCell& source, bool forward) {
    const Song& song = context.song();
    const auto blocks = static_cast<int>(song.blockCount());
    int block = static_cast<int>(context.blockIndex());
    int track = context.track;
    int line = context.line;
    // Steps one cell in the order block, track, line; false at the song's end.
    const auto step = [&] {
        const Block* current = song.block(static_cast<std::size_t>(block));
        if (forward) {
            if (++line < current->lines()) return true;
            line = 0;
            if (++track < current->tracks()) return true;
            track = 0;
            return ++block < blocks;
        }
        if (--line >= 0) return true;
        if (--track >= 0) {
            line = current->lines() - 1;
            return true;
        }
        if (--block < 0) return false;
        const Block* previous = song.block(static_cast<std::size_t>(block));
        track = previous->tracks() - 1;
        line = previous->lines() - 1;
        return true;
    };
    while (step()) {
        const Block& current = *song.block(static_cast<std::size_t>(block));
        // The cursor can start past the block's edge, so a position the step produces may lie
        // outside the block; such positions are skipped rather than read.
        if (!current.contains(line, track)) continue;
        int page = 0;
        if (!cellMatches(source, current, line, track, &page)) continue;
        {
            auto lock = song.position().lock();
            song.position().setBlockAndLine(static_cast<std::uint32_t>(block), line);
        }
        context.line = line;
        context.track = track;
        context.page = page;
        notifyChange(ModelChange::Position);
        return true;
    }
    showStatus("No match found.");
    return false;
}

// Line i of the selection moves the cell of track t to track (t+i) mod width, reading from a copy
// taken before any writes. For example, with a width of 3, the third line sends tracks 0, 1 and 2
// to 2, 0 and 1. The note and every command page move together.
void spreadSelection(RangeContext& context) {
    if (!hasSelectionOrSay(context)) return;
    const Selection s = context.selection;
    const int width = s.tracks();
    auto edit = makeBlockChange("Spread Selection", context.module(), context.songIndex(),
                                context.blockIndex(), [&](Block& block) {
                                    const Block before = block;
                                    for (int i = 0; i < s.lines(); ++i) {
                                        const int line = s.firstLine + i;
                                        if (line >= block.lines()) break;
                                        for (int t = 0; t < width; ++t) {
                                            const int to = s.firstTrack + (t + i) % width;
                                            const int from = s.firstTrack + t;
                                            if (!block.contains(line, to)) continue;
                                            block.note(line, to) = before.note(line, from);
                                            for (int p = 0; p < block.pages(); ++p)
                                                block.command(line, to, p) =
                                                    before.command(line, from, p);
                                        }
                                    }
                                });
    if (edit) context.editor.perform(std::move(edit));
    context.selection.present = false;
}

// Each note repeats every `distance` lines at half the volume each time. For example, distance 2,
// volume 64 and minimum 10 give 32 two lines down and 16 four lines down, and 8 stops the echo.
// The echo also stops at the block's edge or at any occupied target, which is checked in the block
// being written, so an echo already placed stops later notes of the same track.
void volumeEcho(RangeContext& context, int distance, int minimum) {
    if (!hasSelectionOrSay(context) || distance < 1) return;
    const Selection s = context.selection;
    const Module& module = context.module();
    auto edit = makeBlockChange(
        "Volume Echo", module, context.songIndex(), context.blockIndex(), [&](Block& block) {
            // Notes and volumes come from the block as it was, so that echoes
            // are not echoed again.
            const Block source = block;
            const int page = viewPage(block, context.page);
            for (int track = s.firstTrack; track <= s.lastTrack; ++track) {
                for (int line = s.firstLine; line < s.lastLine; ++line) {
                    if (!source.contains(line, track)) continue;
                    const NoteCell note = source.note(line, track);
                    if (note.note < 1 || note.note > note::LastValid) continue;
                    // The volume starts at 127 without an instrument, or at the instrument's
                    // volume otherwise. A SetVolume command on any page replaces it, and the last
                    // such page wins.
                    int volume =
                        note.instrument == 0
                            ? 127
                            : static_cast<int>(module.instrument(note.instrument - 1).volume());
                    for (int p = 0; p < source.pages(); ++p)
                        if (source.command(line, track, p).command == cmd::SetVolume)
                            volume = source.command(line, track, p).levelHigh;
                    for (int target = line + distance; target <= s.lastLine; target += distance) {
                        volume /= 2;
                        if (volume < minimum || !block.contains(target, track)) break;
                        const NoteCell& there = block.note(target, track);
                        const CommandCell& command = block.command(target, track, page);
                        if (there.note != 0 || there.instrument != 0 || command != CommandCell{})
                            break;
                        block.note(target, track) = note;
                        block.command(target, track, page) =
                            CommandCell{cmd::SetVolume, static_cast<std::uint8_t>(volume), 0, 0};
                    }
                }
            }
        });
    if (edit) context.editor.perform(std::move(edit));
    context.selection.present = false;
}

bool generateSlides(RangeContext& context, SelectorChoice start, SelectorChoice end) {
    const auto rows = selectorRows();
    if (start.row < 0 || start.row >= int(rows.size()) || end.row < 0 ||
        end.row >= int(rows.size()))
        return false;
    const Selection s = context.selection;
    // At least two lines are required, so span is never 0 in the division below.
    if (!hasSelectionOrSay(context) || s.lines() < 2) {
        if (s.present) showStatus(kNoSelection);
        return false;
    }
    const SelectorRow& row = rows[static_cast<std::size_t>(start.row)];
    const CommandCell from = encodeSelection(row, start.first, start.second);
    const CommandCell to =
        encodeSelection(rows[static_cast<std::size_t>(end.row)], end.first, end.second);
    const auto fields = slideFields(row);
    const std::int64_t span = s.lastLine - s.firstLine;
    auto edit =
        makeBlockChange("Generate Slide", context.module(), context.songIndex(),
                        context.blockIndex(), [&](Block& block) {
                            const int page = viewPage(block, context.page);
                            for (int track = s.firstTrack; track <= s.lastTrack; ++track) {
                                for (int i = 0; i <= span; ++i) {
                                    const int line = s.firstLine + i;
                                    if (!block.contains(line, track)) continue;
                                    CommandCell cell = from;
                                    for (const SlideField& field : fields) {
                                        const std::int64_t a = field.get(from);
                                        const std::int64_t b = field.get(to);
                                        const std::int64_t step = (b - a) * 65536 / span;
                                        const std::int64_t acc = a * 65536 + step * i;
                                        field.set(cell, static_cast<int>((acc + 32768) >> 16));
                                    }
                                    if ((row.kind & 0x20) && cell.argument() == 0) continue;
                                    block.command(line, track, page) = cell;
                                }
                            }
                        });
    if (edit) context.editor.perform(std::move(edit));
    return true;
}

// The slide runs between the nearest note at or above the cursor and the first note below it; for
// portamento, between the nearest note above the cursor and the first note at or below it. An
// empty instrument falls back to the current instrument for the start note, and to the start
// note's instrument for the end note. The periods are a constant divided by each note's playback
// rate.
bool generatePitchSlide(RangeContext& context, bool portamento) {
    const Block* current = context.block();
    if (current == nullptr || !current->contains(context.line, context.track)) return false;
    const Song& song = context.song();
    // Slides act on one tick fewer when the song skips the first tick, and zero or fewer ticks
    // leave nothing to slide on.
    const int ticks = song.ticksPerLine() - (song.flag(songflag::NoSlidesOnFirstTick) ? 1 : 0);
    if (ticks <= 0) return false;
    const std::int64_t unit = std::int64_t{ticks} * 256;
    const int track = context.track;
    const int cursor = context.line;
    const auto isNote = [&](int line) {
        const std::uint8_t n = current->note(line, track).note;
        return n >= 1 && n <= note::LastValid;
    };
    int first = -1;
    for (int line = portamento ? cursor - 1 : cursor; line >= 0; --line)
        if (isNote(line)) {
            first = line;
            break;
        }
    int last = -1;
    for (int line = portamento ? cursor : cursor + 1; line < current->lines(); ++line)
        if (isNote(line)) {
            last = line;
            break;
        }
    if (first < 0 || last < 0) return false;
    const Module& module = context.module();
    const NoteCell startCell = current->note(first, track);
    const NoteCell endCell = current->note(last, track);
    const int startInstrument =
        startCell.instrument != 0 ? startCell.instrument : module.currentInstrument() + 1;
    const int endInstrument = endCell.instrument != 0 ? endCell.instrument : startInstrument;
    const auto rateOf = [&](const NoteCell& cell, int instrument) {
        const Instrument& record = module.instrument(instrument - 1);
        return playbackRateForNote(cell.note, song.playTranspose() + record.transpose(), record);
    };
    const std::uint32_t startRate = rateOf(startCell, startInstrument);
    const std::uint32_t endRate = rateOf(endCell, endInstrument);
    // A note-off or a note without a rate has no period: nothing to slide.
    if (startRate == 0 || endRate == 0) return false;
    const std::int64_t startPeriod = 3579545 / startRate;
    const std::int64_t endPeriod = 3579545 / endRate;
    const std::int64_t amount = std::abs(endPeriod - startPeriod);
    const bool down = endPeriod > startPeriod;
    const int lastSlideLine = portamento ? last : last - 1;
    const int lines = lastSlideLine - cursor + 1;
    if (lines <= 0) return false;
    // increment is the period difference per line, in units of 1/65536, and unit is what one step
    // of speed adds over a line's ticks.
    const std::int64_t increment = amount * 65536 / lines;

    auto edit = makeBlockChange(
        "Generate Pitch Slide", module, context.songIndex(), context.blockIndex(),
        [&](Block& block) {
            const int page = viewPage(block, context.page);
            NoteCell removed{};
            // For portamento, the end note is lifted out and written again on the first line that
            // gets a nonzero speed. The last line's speed is raised until the slide reaches the
            // target, and lines that round to 0 get an empty command.
            if (portamento) {
                removed = block.note(last, track);
                block.note(last, track) = NoteCell{};
            }
            bool noteWritten = !portamento;
            // target holds the ideal total and applied holds what the written speeds give, so each
            // line's rounding error carries to later lines. For example, amount 100 over 4 lines
            // with 6 ticks gives speeds of 1067 and then 1066.
            std::int64_t target = 0;
            std::int64_t applied = 0;
            for (int line = cursor; line <= lastSlideLine; ++line) {
                target += increment;
                std::int64_t speed =
                    std::max<std::int64_t>((target + unit / 2 - applied) / unit, 0);
                if (portamento && line == lastSlideLine)
                    while (applied + speed * unit < target)
                        ++speed;
                speed = std::min<std::int64_t>(speed, 0xFFFF);
                applied += speed * unit;
                CommandCell& command = block.command(line, track, page);
                if (speed == 0) {
                    command = CommandCell{};
                    continue;
                }
                command = CommandCell{portamento ? cmd::Portamento
                                                 : (down ? cmd::PitchSlideDown : cmd::PitchSlideUp),
                                      0, 0, 0};
                command.setArgument(static_cast<std::uint16_t>(speed));
                if (!noteWritten) {
                    block.note(line, track) = removed;
                    noteWritten = true;
                }
            }
        });
    if (!edit) return false;
    context.editor.perform(std::move(edit));
    context.selection = Selection::of(cursor, track, lines, 1);
    return true;
}

namespace {

// Moves the sound and record of slots by a map (and back), under the lock.
class SlotMoveEdit final : public EditOperation {
public:
    // inverse_ starts as the identity and sends each moved slot's destination back to its source;
    // for example, a map sending 5 to 2 gives an inverse sending 2 to 5.
    explicit SlotMoveEdit(std::array<int, Module::kSlots> map) : map_(map) {
        // The slots that move go back; every other slot stays where it is.
        for (int slot = 0; slot < Module::kSlots; ++slot)
            inverse_[static_cast<std::size_t>(slot)] = slot;
        for (int slot = 0; slot < Module::kSlots; ++slot)
            if (map_[static_cast<std::size_t>(slot)] != slot)
                inverse_[static_cast<std::size_t>(map_[static_cast<std::size_t>(slot)])] = slot;
    }
    [[nodiscard]] std::string_view name() const override { return "Organize Instruments"; }
    void apply(Module& module) override { move(module, map_); }
    void revert(Module& module) override { move(module, inverse_); }
    [[nodiscard]] std::size_t memoryCost() const override { return sizeof(*this); }

private:
    // The first pass lifts out and resets every moving slot, and the second places them at their
    // destinations. This way a chain such as 3→2 with 2→1 reads each slot before it is
    // overwritten. Slots that map to themselves are never touched.
    static void move(Module& module, const std::array<int, Module::kSlots>& map) {
        std::array<std::unique_ptr<SampleData>, Module::kSlots> data;
        std::array<Instrument, Module::kSlots> records;
        for (int slot = 0; slot < Module::kSlots; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            if (map[index] == slot) continue;
            data[index] = module.exchangeSampleData(slot, nullptr);
            records[index] = module.instrument(slot);
            module.instrument(slot).reset();
        }
        for (int slot = 0; slot < Module::kSlots; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            if (map[index] == slot) continue;
            module.exchangeSampleData(map[index], std::move(data[index]));
            module.instrument(map[index]).copyFrom(records[index]);
        }
    }

    std::array<int, Module::kSlots> map_;
    std::array<int, Module::kSlots> inverse_{};
};

} // namespace

// If no slot moves, the function returns false and performs no edit. Otherwise one CompoundEdit
// moves the slots and rewrites the 1-based instrument numbers in every block of every song, so an
// undo restores both together. Numbers outside 1 to kSlots stay as they are.
bool organizeInstruments(ModuleEditor& editor) {
    const Module& module = editor.module();
    const std::array<int, Module::kSlots> map = module.squeezeMap();
    bool moves = false;
    for (int slot = 0; slot < Module::kSlots; ++slot)
        moves = moves || map[static_cast<std::size_t>(slot)] != slot;
    if (!moves) return false;
    auto edit = std::make_unique<CompoundEdit>("Organize Instruments");
    edit->add(std::make_unique<SlotMoveEdit>(map));
    for (std::size_t song = 0; song < module.songCount(); ++song)
        for (std::size_t block = 0; block < module.song(song)->blockCount(); ++block)
            edit->add(makeBlockChange("Organize Instruments", module, song, block, [&](Block& b) {
                for (int line = 0; line < b.lines(); ++line)
                    for (int track = 0; track < b.tracks(); ++track) {
                        NoteCell& cell = b.note(line, track);
                        if (cell.instrument >= 1 && cell.instrument <= Module::kSlots)
                            cell.instrument = static_cast<std::uint8_t>(
                                map[static_cast<std::size_t>(cell.instrument - 1)] + 1);
                    }
            }));
    editor.perform(std::move(edit));
    return true;
}

} // namespace sx::tools
