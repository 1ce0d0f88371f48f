#pragma once
// Impulse Tracker pattern data and effects. Notes are rewritten through the
// note-to-sample maps of the IT instruments: a cell names the sample that
// its instrument plays for its note, at the note the map gives.

#include "model/cells.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sx {

class Block;
class EffectTally;
class OrderSequence;

inline constexpr int kItMapNotes = 120;
inline constexpr int kItInstruments = 63;

struct ItMapEntry {
    std::uint8_t note = 0;
    std::uint8_t sample = 0;
};

// For each of 63 instruments, note → (note, sample). By default an
// instrument plays its own number as the sample at the note as written.
class ItNoteMaps {
public:
    ItNoteMaps();
    [[nodiscard]] const ItMapEntry& entry(int instrument, int note) const;
    // instrument 1..63, note 0..119.
    ItMapEntry& entry(int instrument, int note);

private:
    std::array<std::array<ItMapEntry, kItMapNotes>, kItInstruments> maps_;
};

// The pans (0..64) that notes take from their sample or instrument: IT's
// "default pan", where the file turns it on.
struct ItDefaultPans {
    std::array<std::optional<std::uint8_t>, kItInstruments + 1> samples;     // by number 1..63
    std::array<std::optional<std::uint8_t>, kItInstruments + 1> instruments; // by number 1..63
};

// Which samples (by number 1..63) hold 16-bit data: the format's sample
// offsets count frames, our command 19 bytes of one channel.
using ItSampleWidths = std::array<bool, kItInstruments + 1>;

// A mapped IT note as our note: IT's C-5 (60) plays a sample at its C5
// speed, which is what our note 37 ("C-4") does with the transpose the
// speed gives, so every note is lowered by 23. Notes below our first
// octave are raised by whole octaves into it; the highest (up to 96) keep
// their own pitch.
[[nodiscard]] std::uint8_t convertItNote(int mapped);

// The volume column; `memory` is the channel's last volume slide amount,
// used by the lowest value of each slide range and updated by the others;
// `pitchMemory` the last parameter of the pitch slides (E, F and the
// column's own, which count four units a step). Vibrato depths follow the
// vibrato of H (old effects: deeper).
[[nodiscard]] std::optional<CommandCell> convertItVolume(std::uint8_t volume, std::uint8_t& memory,
                                                         std::uint8_t& pitchMemory,
                                                         bool oldEffects = false);

// An effect (1 = 'A') and parameter, after the effects' memories have been
// applied. Z00..Z7F set the cutoff, Z80..Z8F the resonance (the format's
// default macros); SAx and SFx store nothing (the pattern reader takes
// them); S91 (surround) centres the track.
[[nodiscard]] std::optional<CommandCell> convertItEffect(std::uint8_t effect,
                                                         std::uint8_t parameter, bool oldEffects);

// What converting a pattern needs besides its bytes.
struct ItPatternRules {
    const ItNoteMaps& maps;
    bool oldEffects = false;
    // Where each order plays in the playing sequence, for command B.
    const OrderSequence& orders;
    const ItDefaultPans& pans;
    const ItSampleWidths* sixteenBit = nullptr;
    // Counts the effects of the patterns decoded (not of the scans) when set.
    EffectTally* tally = nullptr;
};

// Decodes one pattern's packed data into a block (notes, page 0 effects,
// page 1 volume column); channels beyond the block are dropped. A note of a
// sample or instrument with a default pan gets a pan command beside it
// (unless the cell sets a pan itself or the track is known to be there
// already), on a third page when both columns are taken. Returns the
// highest channel that stored anything (a note, an instrument, a volume or a
// command), or −1.
int decodeItPattern(std::span<const std::uint8_t> data, Block& block, const ItPatternRules& rules);
// The same walk without a block: only the highest channel that would store
// anything, so that the block can be made at its final width.
int scanItPattern(std::span<const std::uint8_t> data, int lines, const ItPatternRules& rules);

} // namespace sx
