#pragma once
// FastTracker 2 instruments: each holds up to 16 samples and a key map that
// names the sample every note plays. Our slots hold one sound each, so an
// instrument keeps its own slot for the sample its lowest mapped key plays,
// its other mapped samples are spread over the slots no XM instrument
// claims, and the patterns name, for each note, the slot its key maps to.

#include "model/envelope.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sx {

class ModuleFile;

inline constexpr int kXmKeys = 96;

struct XmSampleHeader {
    std::uint32_t length = 0; // bytes
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint8_t volume = 0;
    std::int8_t finetune = 0;
    std::uint8_t type = 0;
    std::uint8_t panning = 128; // 0 hard left .. 255 hard right
    std::int8_t relativeNote = 0;
    std::string name;
    std::uint64_t dataOffset = 0; // where its delta-coded data start in the file

    [[nodiscard]] bool sixteenBit() const { return (type & 0x10) != 0; }
    [[nodiscard]] int loopKind() const { return type & 3; }
};

struct XmInstrumentHeader {
    std::string name;
    std::vector<XmSampleHeader> samples;        // the first 16, as many as FastTracker 2 keeps
    std::array<std::uint8_t, kXmKeys> keyMap{}; // key (note − 1) → sample index
    InstrumentEnvelopes envelopes;              // every slot the instrument fills gets them
};

// Reads the instrument that starts at the file's position, without its
// sample data, and leaves the file just after that data.
XmInstrumentHeader readXmInstrument(ModuleFile& file);

// For each of our 63 instrument numbers, key → the instrument number the
// cell gets. By default every key keeps the instrument's own number.
class XmKeyMaps {
public:
    XmKeyMaps();
    // instrument 1..63, note 1..96; other notes give the instrument itself.
    [[nodiscard]] std::uint8_t slotFor(int instrument, int note) const;
    void set(int instrument, int key, std::uint8_t number);

private:
    std::array<std::array<std::uint8_t, kXmKeys>, 63> maps_;
};

// One sound to load: instrument `instrument`'s sample `sample` into `slot`.
struct XmSlotAssignment {
    int slot = 0;
    std::size_t instrument = 0;
    std::size_t sample = 0;
};

struct XmSlotPlan {
    std::vector<XmSlotAssignment> assignments;
    XmKeyMaps keyMaps;
    bool slotsRanOut = false; // some mapped samples found no free slot
};

// Instrument i (0-based) keeps slot i for the sample of its lowest mapped
// key; its other mapped samples take free slots, lowest first. A slot is
// free when no XM instrument claims it: beyond the instruments, or of an
// instrument without samples or name that no cell names (`named`, by
// instrument number). Keys whose sample found no slot play the
// instrument's own slot. Samples no key maps to are left out.
[[nodiscard]] XmSlotPlan planXmSlots(const std::vector<XmInstrumentHeader>& instruments,
                                     const std::array<bool, 256>& named);

} // namespace sx
