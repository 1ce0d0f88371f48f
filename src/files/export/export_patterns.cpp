/*
 * Turns each piece of a song's layout into a tracker pattern. Every cell gets its written note,
 * its instrument number and the exported forms of its command pages, and assignColumns fits those
 * into the effect and volume columns. A piece then gets a position jump or pattern break on its
 * last line when it needs one. For XM the writer follows each track's pan, adding or dropping pan
 * commands, because naming an instrument sets the track to its sample's pan. That is why
 * chooseXmSamplePans must fill in the instruments' pans before exportPatterns runs. Anything that
 * finds no place is added to the ExportReport with its song, block, line and track.
 */
#include "files/export/export_patterns.h"

#include "files/export/export_report.h"
#include "files/export/export_slots.h"
#include "files/export/song_layout.h"
#include "model/module.h"

#include <algorithm>
#include <map>

namespace sx {

namespace {

using Format = TrackerFormat;

// One command of a cell waiting for a column.
struct Pending {
    CommandForms forms;
    CommandCell cell;
    int page = 0; // -1: added by the writer
};

// None means the command is left out of the cell and reported by the caller.
enum class Column { None, Effect, Volume };

// Fits the commands into the cell's columns: as many as can be, the
// importer's own layout (XM: page 0 in the volume column; IT: page 0 in
// the effect column) where there is a choice. Returns each one's column.
std::vector<Column> assignColumns(const std::vector<Pending>& pending, Format format) {
    const std::size_t n = pending.size();
    std::vector<Column> best(n, Column::None), trial(n, Column::None);
    int bestScore = -1;
    const bool hasVolume = format != Format::Mod;
    // Few commands share a cell: every choice is tried.
    const auto search = [&](auto&& self, std::size_t i, bool effectTaken, bool volumeTaken,
                            int score) -> void {
        // Each placed command earns 100, so the most commands placed always wins, and a home bonus
        // of 1 then picks the importer's layout. Writer-added commands (page -1) earn no bonus.
        // The effect column is tried first, and strict > keeps the first layout found at an equal
        // score.
        if (i == n) {
            if (score > bestScore) {
                bestScore = score;
                best = trial;
            }
            return;
        }
        const Pending& p = pending[i];
        const int home = p.page < 0 ? 0 : 1;
        // The volume column is home for page 0 in XM and for other pages in IT. In XM, two
        // commands from pages 0 and 1 that both have both forms score 202 with page 0 in the
        // volume column, but 200 when swapped.
        const bool volumeHome = (format == Format::Xm) == (p.page == 0);
        if (!effectTaken && p.forms.effect) {
            trial[i] = Column::Effect;
            self(self, i + 1, true, volumeTaken, score + 100 + (volumeHome ? 0 : home));
        }
        if (hasVolume && !volumeTaken && p.forms.volume) {
            trial[i] = Column::Volume;
            self(self, i + 1, effectTaken, true, score + 100 + (volumeHome ? home : 0));
        }
        trial[i] = Column::None;
        self(self, i + 1, effectTaken, volumeTaken, score);
    };
    // Eight commands give at most 3^8 = 6561 leaves.
    if (n <= 8) {
        search(search, 0, false, false, 0);
        return best;
    }
    // A block of very many pages: first come, first served.
    bool effectTaken = false, volumeTaken = false;
    // The effect column goes first, then the volume column; the remaining commands stay None.
    for (std::size_t i = 0; i < n; ++i) {
        if (!effectTaken && pending[i].forms.effect) {
            best[i] = Column::Effect;
            effectTaken = true;
        } else if (hasVolume && !volumeTaken && pending[i].forms.volume) {
            best[i] = Column::Volume;
            volumeTaken = true;
        }
    }
    return best;
}

// Position jump and pattern break: B and C in IT, Bxx and Dxx in MOD and XM.
bool isJumpEffect(const TrackerEffect& effect, Format format) {
    if (format == Format::It)
        return effect.effect == itEffect('B') || effect.effect == itEffect('C');
    return effect.effect == 0xB || effect.effect == 0xD;
}

int trackPanOf(const CommandCell& cell) {
    // The pan is the high level byte read as signed, so 0xF0 gives -16.
    return static_cast<std::int8_t>(cell.levelHigh);
}

bool isPan(const CommandCell& cell) {
    const int pan = trackPanOf(cell);
    // A TrackPan whose value falls outside -16..16 is not treated as a pan.
    return cell.command == cmd::TrackPan && pan >= -16 && pan <= 16;
}

} // namespace

bool prefersDeeperVibrato(const Song& song) {
    // Counts every command of every page, line and track in every block; a tie, including none of
    // either, gives false.
    std::size_t deeper = 0, shallower = 0;
    for (const Block& block : song.blocks())
        for (int page = 0; page < block.pages(); ++page)
            for (int line = 0; line < block.lines(); ++line)
                for (int track = 0; track < block.tracks(); ++track) {
                    const std::uint8_t command = block.command(line, track, page).command;
                    deeper += command == cmd::VibratoDeeper;
                    shallower += command == cmd::VibratoShallower;
                }
    return deeper > shallower;
}

void chooseXmSamplePans(const Module& module, const SongLayout& layout, const SlotNotes& notes,
                        ExportInstruments& instruments) {
    const Song& song = module.currentSong();
    const bool stereo = song.flag(songflag::Stereo);
    std::array<std::map<int, int>, Module::kSlots> votes;
    for (const PatternPiece& piece : layout.patterns) {
        const Block& block = *song.block(piece.block);
        const int tracks = std::min(block.tracks(), layout.channels);
        // The pan each track is at, as far as the pattern tells.
        std::array<int, 64> known{};
        // Reset for each piece to the song's track pans, then moved by pan commands line by line.
        // A later page's pan overrides an earlier page's, and a note votes for the pan set on its
        // own line.
        for (int track = 0; track < 64; ++track)
            known[static_cast<std::size_t>(track)] = song.trackPan(track);
        for (int line = piece.firstLine; line < piece.firstLine + piece.lines; ++line) {
            for (int track = 0; track < tracks; ++track) {
                int& pan = known[static_cast<std::size_t>(track)];
                for (int page = 0; page < block.pages(); ++page)
                    if (isPan(block.command(line, track, page)))
                        pan = trackPanOf(block.command(line, track, page));
                const NoteCell& cell = block.note(line, track);
                // A cell naming no instrument, or one past the slots, casts no vote.
                if (cell.instrument == 0 || cell.instrument > Module::kSlots) continue;
                ++votes[cell.instrument - 1u][pan];
            }
        }
    }
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const int number = instruments.numberOfSlot[static_cast<std::size_t>(slot)];
        if (number == 0) continue;
        int pan = 0, most = 0;
        // The map runs by pan value upward, so a tied count goes to the lower pan.
        for (const auto& [value, count] : votes[static_cast<std::size_t>(slot)])
            if (count > most) {
                most = count;
                pan = value;
            }
        // A slot that no note names pans as its tracks do when it is used.
        if (most == 0 && !notes.range(slot).empty()) pan = song.trackPan(0);
        // Written instrument numbers start at 1. A mono song gives every sample the pan 0.
        instruments.numbers[static_cast<std::size_t>(number - 1)].pan = stereo ? pan : 0;
    }
}

std::vector<TrackerPattern> exportPatterns(const Module& module, const SongLayout& layout,
                                           const SlotNotes& notes,
                                           const ExportInstruments& instruments,
                                           const PatternExport& how, ExportReport& report) {
    const Format format = how.format;
    const Song& song = *module.song(how.songIndex);
    const bool stereo = song.flag(songflag::Stereo);
    const std::string formatName(trackerFormatName(format));
    std::vector<TrackerPattern> patterns;
    patterns.reserve(layout.patterns.size());

    // Tracks beyond the channels that hold something.
    for (std::size_t b = 0; b < song.blockCount(); ++b) {
        const Block& block = *song.block(b);
        // Only tracks the song plays are checked, starting at the first one past the file's
        // channels; each used track is reported once per block.
        const int playing = std::min<int>(block.tracks(), static_cast<int>(song.channels()));
        for (int track = layout.channels; track < playing; ++track) {
            bool used = false;
            for (int line = 0; line < block.lines() && !used; ++line) {
                used = block.note(line, track) != NoteCell{};
                for (int page = 0; page < block.pages() && !used; ++page)
                    used = block.command(line, track, page) != CommandCell{};
            }
            if (used)
                report.add({how.songIndex, b, std::nullopt, track},
                           "a track beyond the " + std::to_string(layout.channels) + " channels " +
                               formatName + " holds");
        }
    }

    for (const PatternPiece& piece : layout.patterns) {
        const Block& block = *song.block(piece.block);
        TrackerPattern pattern;
        // Rows can exceed the piece's lines for a short block; the extra rows stay empty.
        pattern.rows = piece.rows;
        pattern.channels = layout.channels;
        pattern.cells.resize(static_cast<std::size_t>(pattern.rows) *
                             static_cast<std::size_t>(pattern.channels));
        const CommandContext context{format, &song, &layout, &piece, how.itOldEffects};
        const int tracks = std::min(block.tracks(), layout.channels);
        // The pan each track is at while this piece is written, used for XM's instrument pan
        // reset; a mono song starts every track at 0.
        std::array<int, 64> knownPan{};
        for (int track = 0; track < 64; ++track)
            knownPan[static_cast<std::size_t>(track)] = stereo ? song.trackPan(track) : 0;
        // What each cell's placed effect could also be in the volume column.
        std::vector<std::optional<std::uint8_t>> effectAsVolume(pattern.cells.size());

        for (int row = 0; row < piece.lines; ++row) {
            const int line = piece.firstLine + row;
            for (int track = 0; track < tracks; ++track) {
                const LossPlace place{how.songIndex, piece.block, line, track};
                const NoteCell& noteCell = block.note(line, track);
                TrackerCell& out = pattern.cell(row, track);
                const int slot = notes.slotAt(piece.block, line, track, noteCell.instrument);
                std::vector<Pending> pending;

                if (noteCell.instrument != 0 && noteCell.instrument <= Module::kSlots)
                    out.instrument = static_cast<std::uint8_t>(
                        instruments.numberOfSlot[noteCell.instrument - 1u]);
                if (noteCell.note == note::Off) {
                    out.note = TrackerCell::kOff;
                    const int number =
                        slot >= 0 ? instruments.numberOfSlot[static_cast<std::size_t>(slot)] : 0;
                    // The note-off cuts the note when no instrument is written for it or that
                    // instrument's volume envelope does not play.
                    out.offCuts =
                        number == 0 || !instruments.numbers[static_cast<std::size_t>(number - 1)]
                                            .envelopes.volume.plays();
                    if (format == Format::Mod) {
                        // MOD has no note-off: the note falls silent.
                        CommandForms silence;
                        // C00 sets volume 0. It is added as page -1, so a cell with no free column
                        // reports it as a lost note-off.
                        silence.effect = TrackerEffect{0xC, 0};
                        pending.push_back({silence, CommandCell{cmd::SetVolume, 0, 0, 0}, -1});
                    }
                } else if (noteCell.note != 0) {
                    std::optional<int> index = notes.pitchIndex(slot, noteCell.note);
                    if (!index && noteCell.note <= note::LastPitch)
                        index = std::clamp(noteCell.note - 1 + song.playTranspose(), 0, 126);
                    if (index) {
                        bool folded = false;
                        out.note = static_cast<std::uint8_t>(
                            instruments.writtenNote(slot, *index, &folded));
                        if (folded)
                            report.add(place, "a note beyond the " + formatName +
                                                  " range, moved by octaves");
                    }
                }

                // -100 means the cell has no pan command of its own.
                int ownPan = -100;
                for (int page = 0; page < block.pages(); ++page) {
                    const CommandCell& cell = block.command(line, track, page);
                    if (format != Format::It && isPan(cell)) {
                        // For MOD and XM, a mono song's pan commands are dropped before export; IT
                        // exports pan commands like any other command.
                        if (!stereo) continue; // a mono song pans nothing
                        ownPan = trackPanOf(cell);
                    }
                    CommandForms forms = exportCommand(cell, context);
                    if (forms.nothing()) continue;
                    pending.push_back({std::move(forms), cell, page});
                }
                if (format == Format::Xm) {
                    // Naming an instrument sets the track to its sample's pan.
                    const int samplePan =
                        out.instrument != 0
                            ? instruments.numbers[out.instrument - 1u].pan.value_or(0)
                            : 0;
                    auto& known = knownPan[static_cast<std::size_t>(track)];
                    if (ownPan != -100) {
                        known = ownPan;
                        // The named instrument already sets this pan, so the cell's pan commands
                        // are not needed and are removed.
                        if (out.instrument != 0 && ownPan == samplePan)
                            std::erase_if(pending, [](const Pending& p) { return isPan(p.cell); });
                    } else if (out.instrument != 0 && known != samplePan) {
                        const CommandCell pan{
                            cmd::TrackPan,
                            static_cast<std::uint8_t>(static_cast<std::int8_t>(known)), 0, 0};
                        pending.push_back({exportCommand(pan, context), pan, -1});
                    }
                }

                const std::vector<Column> columns = assignColumns(pending, format);
                for (std::size_t i = 0; i < pending.size(); ++i) {
                    const Pending& p = pending[i];
                    if (columns[i] == Column::Effect) {
                        out.effect = p.forms.effect;
                        // Kept so that an ending with no free effect column on the last line can
                        // move this effect into the volume column.
                        effectAsVolume[static_cast<std::size_t>(row) * pattern.channels + track] =
                            p.forms.volume;
                    } else if (columns[i] == Column::Volume) {
                        out.volume = p.forms.volume;
                    }
                    if (columns[i] == Column::None) {
                        // A writer-added command is either MOD's C00 for a note-off or XM's
                        // restoring pan; a command with neither form carries its reason in `lost`.
                        if (p.page < 0 && p.cell.command == cmd::SetVolume)
                            report.add(place, "a note-off, which MOD lacks");
                        else if (p.page < 0)
                            report.add(place, "a track pan the note's instrument would change");
                        else if (!p.forms.effect && !p.forms.volume)
                            report.add(place, p.forms.lost);
                        else
                            report.add(place, commandText(p.cell) + ": no room in the " +
                                                  formatName + " cell beside the other commands");
                    } else if (!p.forms.lost.empty()) {
                        // The command was placed but part of it has no counterpart.
                        report.add(place, p.forms.lost);
                    }
                }
            }
        }

        // The end of a piece: a jump of its own, or a break after a short block.
        const int last = piece.lines - 1;
        std::optional<TrackerEffect> ending;
        if (piece.jumpOrder) {
            // The ending goes on the piece's last line, not its last row. Order numbers above 255
            // are held to 255.
            ending = TrackerEffect{format == Format::It ? itEffect('B') : std::uint8_t{0xB},
                                   static_cast<std::uint8_t>(std::min(*piece.jumpOrder, 255))};
        } else if (piece.rows > piece.lines && !piece.continues) {
            ending = TrackerEffect{format == Format::It ? itEffect('C') : std::uint8_t{0xD}, 0};
        }
        if (ending) {
            bool hasJump = false;
            // Only a break yields to a jump or break already on the last line; a jump of the
            // piece's own is always placed.
            for (int channel = 0; channel < pattern.channels && !piece.jumpOrder; ++channel) {
                const auto& effect = pattern.cell(last, channel).effect;
                hasJump = hasJump || (effect && isJumpEffect(*effect, format));
            }
            bool placed = hasJump;
            for (int channel = 0; channel < pattern.channels && !placed; ++channel) {
                TrackerCell& cell = pattern.cell(last, channel);
                if (!cell.effect) {
                    cell.effect = ending;
                    placed = true;
                }
            }
            // As a last try, a cell whose effect also has a volume form, and whose volume column
            // is free, moves that effect to the volume column and takes the ending.
            for (int channel = 0; channel < pattern.channels && !placed; ++channel) {
                TrackerCell& cell = pattern.cell(last, channel);
                const auto& alternative =
                    effectAsVolume[static_cast<std::size_t>(last) * pattern.channels + channel];
                if (!cell.volume && alternative) {
                    cell.volume = alternative;
                    cell.effect = ending;
                    placed = true;
                }
            }
            // The jump or break found no free column on the last line, so it is reported instead.
            if (!placed)
                report.add({how.songIndex, piece.block, piece.firstLine + last, std::nullopt},
                           piece.jumpOrder ? "a \"Go to position\" with no room for its jump"
                                           : "the end of a short block with no room for a break");
        }
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

} // namespace sx
