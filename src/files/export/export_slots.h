#pragma once
// The instrument slots a song writes and how its notes become the format's:
// which slots are written under which numbers, their sound as mono frames
// with loops, volume and tuning, and for each slot the transpose that keeps
// its notes inside the format's range.

#include "files/export/tracker_format.h"
#include "model/envelope.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sx {

class ExportReport;
class Module;
class Song;
struct SongLayout;

// One instrument (and its one sample) of the written file.
struct ExportInstrument {
    int slot = -1; // our slot; -1 for a number that is only a name, or nothing
    std::string name;
    std::vector<std::int16_t> frames; // mono, full 16-bit scale
    bool sixteenBit = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    bool loop = false;
    bool pingPong = false;
    std::uint8_t volume = 0; // 0..64
    // The semitones a written note is raised by when it plays (XM's relative
    // note, IT's C5 speed) and the finetune −8..7.
    int transpose = 0;
    int finetune = 0;
    InstrumentEnvelopes envelopes;
    std::optional<int> pan; // XM: the sample's pan −16..16
    [[nodiscard]] bool hasSound() const { return !frames.empty(); }
};

// The notes of one song, by slot, as they play: pitch indexes 0..126 of the
// pitch table (after the song's and the instrument's transposes).
class SlotNotes {
public:
    SlotNotes(const Module& module, const Song& song, const SongLayout& layout);
    // The slot a note cell plays (its own instrument, or the one last named
    // on the track, in the order the song plays its blocks); -1 for none.
    [[nodiscard]] int slotAt(std::size_t block, int line, int track, std::uint8_t instrument) const;
    // The pitch index a note plays at with the slot's tuning; none for
    // note-off and values that play nothing.
    [[nodiscard]] std::optional<int> pitchIndex(int slot, std::uint8_t note) const;
    struct Range {
        int low = 1000;
        int high = -1;
        [[nodiscard]] bool empty() const { return high < low; }
    };
    [[nodiscard]] const Range& range(int slot) const {
        return ranges_[static_cast<std::size_t>(slot)];
    }
    // The tracks each slot's notes play on, with how often.
    [[nodiscard]] const std::array<int, 64>& tracksOf(int slot) const {
        return tracks_[static_cast<std::size_t>(slot)];
    }

private:
    const Module& module_;
    const Song& song_;
    std::vector<std::array<std::uint8_t, 64>> startInstrument_; // by block, at its first play
    std::array<Range, 63> ranges_{};
    std::array<std::array<int, 64>, 63> tracks_{};
};

struct ExportInstruments {
    std::vector<ExportInstrument> numbers; // instrument n of the file is numbers[n − 1]
    std::array<int, 63> numberOfSlot{};    // 0: not written
    // Lowest and highest note of the format's, in our numbering (1 = "C-1").
    int lowestNote = 1;
    int highestNote = 127;
    // The note to write for a pitch index played by a slot: in range, moved
    // by octaves where it is not (reported by the caller's `folded`).
    [[nodiscard]] int writtenNote(int slot, int pitchIndex, bool* folded = nullptr) const;
};

// Chooses the slots, numbers and tuning for the format and converts their
// sound; what the format cannot hold is reported.
[[nodiscard]] ExportInstruments exportInstruments(const Module& module, std::size_t songIndex,
                                                  TrackerFormat format, const SlotNotes& notes,
                                                  ExportReport& report);

// A hold and decay of ours as a volume envelope: full for `hold` ticks,
// then falling by 2 × decay of the instrument volume `volume` (0..127) a
// tick; with no hold the fall waits for the note-off (a sustain point).
// None when both are 0.
[[nodiscard]] std::optional<Envelope> holdDecayEnvelope(int hold, int decay, int volume);

} // namespace sx
