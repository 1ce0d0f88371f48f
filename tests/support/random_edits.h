/*
 * Drives a module through random edits, each handed to ModuleEditor::perform as an edit built by
 * the edit layer's factories. A seeded Mersenne Twister picks one kind per step, then a block of
 * the current song, an instrument slot among 0..7 and the edit's values, so one seed gives the
 * same choices on the same starting module. Without song edits the two song-list picks past
 * Kind::Count are never drawn; without block shapes every block-shape kind falls back to a cell
 * edit. Each step reads the live module before it performs, so later steps see earlier edits.
 */
#pragma once
// Random edits of every kind through the edit layer, for the undo and the
// concurrency tests.

#include "edit/block_edits.h"
#include "edit/cell_edit.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "edit/sequence_edit.h"
#include "edit/song_list_edit.h"
#include "edit/value_edit.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <memory>
#include <random>

namespace sx::test {

class RandomEdits {
public:
    // One value per edit family that step() can return; Count is also returned for the song-list
    // edits, which have no kind of their own.
    enum class Kind {
        Cells,
        BlockSize,
        BlockPages,
        InsertBlock,
        DeleteBlock,
        Sequences,
        Sections,
        ReplaceSample,
        SampleLength,
        SynthProgram,
        InstrumentFields,
        Tempo,
        TrackPan,
        SongMix, // volume adjust or Free Panning, as the song dialog changes them
                 // (their setters take the locks they need themselves)
        Count
    };

    // `songEdits`: also insert and delete songs (which stop a playing
    // player, so the concurrency test leaves them out). Without
    // `blockShapes`, blocks keep their size and number (cells are edited in
    // their place), so that a busy song stays busy.
    explicit RandomEdits(std::uint32_t seed, bool songEdits = true, bool blockShapes = true)
        : random_(seed), songEdits_(songEdits), blockShapes_(blockShapes) {}

    // Makes one random edit (some random choices change nothing and give
    // no operation); returns the kind tried.
    Kind step(ModuleEditor& editor) {
        // Count is 14, so picks run over 0..13, or 0..15 with song edits: 14 inserts a song after
        // the last one and 15 deletes the last one.
        const int kinds = static_cast<int>(Kind::Count) + (songEdits_ ? 2 : 0);
        const int pick = uniform(0, kinds - 1);
        Module& module = editor.liveModule();
        const std::size_t song = module.currentSongIndex();
        const Song& current = module.currentSong();
        // The block index is drawn from the current song's blocks before the kind is known; cell,
        // block and sequence edits use it.
        const auto block = static_cast<std::size_t>(uniform(0, int(current.blockCount()) - 1));
        const int slot = uniform(0, 7);
        if (pick >= static_cast<int>(Kind::Count)) {
            if (pick == static_cast<int>(Kind::Count))
                editor.perform(
                    SongListEdit::insert("New Song", module.songCount(), std::make_unique<Song>()));
            else
                editor.perform(SongListEdit::remove("Delete Song", module, module.songCount() - 1));
            return Kind::Count;
        }
        auto kind = static_cast<Kind>(pick);
        // The four shape kinds become Cells, so without block shapes a cell edit is picked five
        // times as often as any other kind, and step() reports Cells.
        if (!blockShapes_ && (kind == Kind::BlockSize || kind == Kind::BlockPages ||
                              kind == Kind::InsertBlock || kind == Kind::DeleteBlock))
            kind = Kind::Cells;
        switch (kind) {
        case Kind::Cells: {
            const Block& target = *current.block(block);
            // Starts at a random cell, spans 1 to 8 lines and 1 to 4 tracks, and covers every page
            // from page 0 on.
            const CellRect rect{uniform(0, target.lines() - 1),
                                uniform(0, target.tracks() - 1),
                                uniform(1, 8),
                                uniform(1, 4),
                                0,
                                target.pages()};
            editor.perform(makeCellEdit("Cells", module, song, block, rect, [&](CellGrid& cells) {
                // Bounds come from the grid's own rect, so the fill follows whatever rect
                // makeCellEdit gives it.
                for (int line = 0; line < cells.rect().lines; ++line)
                    for (int track = 0; track < cells.rect().tracks; ++track) {
                        // Notes 1..72 with instrument numbers 0..8; the commands take numbers
                        // 0..0x2E and two random argument bytes.
                        cells.note(line, track) = NoteCell{byte(1, 72), byte(0, 8)};
                        for (int page = 0; page < cells.rect().pages; ++page)
                            cells.command(line, track, page) =
                                CommandCell{byte(0, 0x2E), byte(0, 255), byte(0, 255), 0};
                    }
            }));
            break;
        }
        case Kind::BlockSize:
            editor.perform(makeBlockEdit("Block Size", module, song, block, [&](Block& b) {
                b.resize(uniform(1, 96), uniform(1, 16));
            }));
            break;
        case Kind::BlockPages:
            editor.perform(makeBlockEdit("Pages", module, song, block,
                                         [&](Block& b) { b.setPages(uniform(1, 3)); }));
            break;
        case Kind::InsertBlock:
            // Inserts a new block of 1..64 lines and 4 tracks at the drawn index.
            editor.perform(BlockListEdit::insert("Insert Block", module, song, block,
                                                 std::make_unique<Block>(uniform(1, 64), 4)));
            break;
        case Kind::DeleteBlock:
            if (current.blockCount() > 1) // the last block is refused
                editor.perform(BlockListEdit::remove("Delete Block", module, song, block));
            break;
        case Kind::Sequences:
            editor.perform(makeSequenceEdit("Sequence", module, song, [&](SequenceSet& set) {
                // Only the first playing sequence is edited; an entry is removed only while more
                // than one remains, otherwise one for the drawn block is inserted at any position
                // up to the end.
                auto& entries = set.sequences.get(0)->entries();
                if (entries.size() > 1 && uniform(0, 1) == 0) {
                    entries.erase(entries.begin() + uniform(0, int(entries.size()) - 1));
                } else {
                    entries.insert(entries.begin() + uniform(0, int(entries.size())),
                                   SequenceEntry::block(std::uint32_t(block)));
                }
            }));
            break;
        case Kind::Sections:
            editor.perform(makeSequenceEdit("Sections", module, song, [&](SequenceSet& set) {
                // Half the time a sequence holding just the drawn block is appended first; the
                // section index is drawn after that, so the new sequence can be chosen.
                if (uniform(0, 1) == 0)
                    set.sequences.append(std::make_unique<PlayingSequence>(
                        std::vector{SequenceEntry::block(std::uint32_t(block))}));
                set.sections.push_back(std::uint32_t(uniform(0, int(set.sequences.count()) - 1)));
            }));
            break;
        case Kind::ReplaceSample: {
            auto data = std::make_unique<SampleData>(std::uint32_t(uniform(4, 4000)),
                                                     uniform(0, 1) == 1, uniform(0, 1) == 1);
            for (std::uint32_t f = 0; f < data->length(); ++f)
                data->setValue(f, 0, static_cast<std::int16_t>(uniform(-30000, 30000)));
            // A copy of the slot's record goes with the new data, its loop spanning the whole new
            // length.
            Instrument record = module.instrument(slot);
            record.setVolume(uniform(1, 127));
            record.setLoopStartRaw(0);
            record.setLoopLengthRaw(data->length());
            record.setFlag(instflag::Loop, uniform(0, 1) == 1);
            editor.perform(
                std::make_unique<SlotEdit>("Load Sample", slot, std::move(data), record));
            break;
        }
        case Kind::SampleLength: {
            const SampleData* data = module.sampleData(slot);
            // Empty slots and synth sounds are left alone, so this kind then performs nothing.
            if (data == nullptr || data->isSynthSound()) break;
            auto changed = data->clone();
            // The new length, 1..5000 frames, can be shorter or longer than the old one.
            changed->setLength(std::uint32_t(uniform(1, 5000)));
            Instrument record = module.instrument(slot);
            record.clearLoop(); // the loop must stay inside the data
            editor.perform(
                std::make_unique<SlotEdit>("Sample Length", slot, std::move(changed), record));
            break;
        }
        case Kind::SynthProgram: {
            const SampleData* data = module.sampleData(slot);
            std::unique_ptr<SynthSound> synth;
            if (data != nullptr && data->isSynthSound()) {
                // isSynthSound() was checked, so the clone is taken back as a SynthSound;
                // otherwise a fresh one gets a single 16-word waveform of random bytes.
                synth.reset(static_cast<SynthSound*>(data->clone().release()));
            } else {
                synth = std::make_unique<SynthSound>();
                Waveform wave;
                wave.setWords(16);
                for (std::size_t i = 0; i < wave.bytes(); ++i)
                    wave.data[i] = static_cast<std::int8_t>(uniform(-128, 127));
                synth->appendWaveform(wave);
            }
            // One of the first four volume program steps gets a random value 0..64, and the
            // waveform program plays waveform 0 and then ends.
            synth->volumeProgram()[std::size_t(uniform(0, 3))] = byte(0, 64);
            synth->waveformProgram()[0] = 0;
            synth->waveformProgram()[1] = SynthSound::kEndOfProgram;
            Instrument record = module.instrument(slot);
            record.clearLoop();
            record.setVolume(64);
            editor.perform(
                std::make_unique<SlotEdit>("Synth Program", slot, std::move(synth), record));
            break;
        }
        case Kind::InstrumentFields:
            editor.perform(makeInstrumentEdit("Instrument", module, slot, [&](Instrument& record) {
                record.setVolume(uniform(0, 127));
                record.setTranspose(uniform(-12, 12));
                record.setFinetune(uniform(-8, 7));
                record.setHold(uniform(0, 128));
                record.setName("slot " + std::to_string(uniform(0, 99)));
            }));
            break;
        case Kind::Tempo: {
            // The song is captured by index and looked up when the edit applies; when m.song gives
            // no song the setter does nothing.
            const auto songIndex = song;
            editor.perform(makeValueEdit<int>(
                "Tempo",
                [songIndex](Module& m, const int& tempo) {
                    if (Song* s = m.song(songIndex)) s->setTempo(tempo);
                },
                current.tempo(), uniform(32, 240)));
            break;
        }
        case Kind::TrackPan: {
            // Only tracks 0..7 get new pans, in the range -16..16.
            const int track = uniform(0, 7);
            const auto songIndex = song;
            editor.perform(makeValueEdit<int>(
                "Track Pan",
                [songIndex, track](Module& m, const int& pan) {
                    if (Song* s = m.song(songIndex)) s->setTrackPan(track, pan);
                },
                current.trackPan(track), uniform(-16, 16)));
            break;
        }
        case Kind::SongMix: {
            const auto songIndex = song;
            if (uniform(0, 1) == 0) {
                editor.perform(makeValueEdit<int>(
                    "Volume Adjust",
                    [songIndex](Module& m, const int& percent) {
                        if (Song* s = m.song(songIndex)) s->setVolumeAdjust(percent);
                    },
                    current.volumeAdjust(), uniform(50, 200), {}, EditLockScope::Own));
            } else {
                editor.perform(makeValueEdit<bool>(
                    "Free Panning",
                    [songIndex](Module& m, const bool& on) {
                        if (Song* s = m.song(songIndex)) s->setFlag(songflag::FreePanning, on);
                    },
                    current.flag(songflag::FreePanning), !current.flag(songflag::FreePanning), {},
                    EditLockScope::Own));
            }
            break;
        }
        // Never reached: picks at or past Count returned earlier.
        case Kind::Count:
            break;
        }
        // The kind actually tried, after the fallback to Cells.
        return kind;
    }

private:
    // Both ends are inclusive: uniform(0, 7) yields any of 8 values.
    int uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
    std::uint8_t byte(int low, int high) { return static_cast<std::uint8_t>(uniform(low, high)); }

    std::mt19937 random_;
    bool songEdits_;
    bool blockShapes_;
};

} // namespace sx::test
