#include "tracker_editing/note_keys.h"

#include "model/cells.h"

#include <array>
#include <cstdio>

namespace sx {

namespace {

// Semitone offsets by scan code, −1 where a key gives no note: the lower
// letter row from Z (C of the octave), the upper letter row from Q (C of the
// next octave), with the black keys on the rows above each.
constexpr std::array<std::int8_t, 56> kOffsets = [] {
    std::array<std::int8_t, 56> table{};
    table.fill(-1);
    struct Entry {
        std::uint8_t scanCode;
        std::int8_t offset;
    };
    constexpr Entry entries[] = {
        {0x2C, 0},  {0x1F, 1},  {0x2D, 2},  {0x20, 3},  {0x2E, 4},  {0x2F, 5},  {0x22, 6},
        {0x30, 7},  {0x23, 8},  {0x31, 9},  {0x24, 10}, {0x32, 11}, {0x33, 12}, {0x26, 13},
        {0x34, 14}, {0x27, 15}, {0x35, 16}, {0x10, 12}, {0x03, 13}, {0x11, 14}, {0x04, 15},
        {0x12, 16}, {0x13, 17}, {0x06, 18}, {0x14, 19}, {0x07, 20}, {0x15, 21}, {0x08, 22},
        {0x16, 23}, {0x17, 24}, {0x0A, 25}, {0x18, 26}, {0x0B, 27}, {0x19, 28}, {0x1A, 29},
        {0x0D, 30}, {0x1B, 31},
    };
    for (const Entry& entry : entries)
        table[entry.scanCode] = entry.offset;
    return table;
}();

} // namespace

std::optional<std::uint8_t> noteForKey(NoteKey key, int octave, std::uint8_t defaultPitchNote) {
    if (key.scanCode == scancode::F) return key.shift ? defaultPitchNote : note::Default;
    if (key.shift) {
        switch (key.scanCode) {
        case scancode::Key1:
            return note::Rate11k;
        case scancode::Key2:
            return note::Rate22k;
        case scancode::Key4:
            return note::Rate44k;
        case scancode::S:
            return note::Off;
        default:
            break;
        }
    }
    if (key.scanCode >= kOffsets.size() || kOffsets[key.scanCode] < 0) return std::nullopt;
    const int note = kOffsets[key.scanCode] + 12 * octave + 1;
    if (note >= 128) return std::nullopt;
    return static_cast<std::uint8_t>(note);
}

int octaveForKey(int functionKey, int octave, bool midiInstrument) {
    if (!midiInstrument) {
        if (functionKey == 0 && octave == 1) return 0;
        return functionKey + 1;
    }
    switch (functionKey) {
    case 0: // 2 → 1 → 0 → 2; 3 and above go to 2
        return octave == 2 ? 1 : octave == 1 ? 0 : 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default: // 5 → 6 → ... → 9 → 5; below 5 goes to 5
        return octave >= 5 && octave < 9 ? octave + 1 : 5;
    }
}

int slotForKeypadDigit(int digit, int currentSlot) {
    const int number = currentSlot + 1; // instrument numbers are slot + 1
    const int group = number / 16 * 16;
    if (digit >= 1 && digit <= 6 && number == group + digit) return group + digit + 9 - 1;
    if (digit == 0) return (group == 0 ? 16 : group) - 1;
    return group + digit - 1;
}

int slotForNextGroup(int currentSlot) {
    return currentSlot >= 47 ? currentSlot % 16 : currentSlot + 16;
}

} // namespace sx
