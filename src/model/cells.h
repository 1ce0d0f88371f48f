#pragma once
// The cells of a block: a note cell per track and line, and a command cell
// per track, line and command page.

#include "model/command_numbers.h"

#include <cstdint>
#include <string>

namespace sx {

// Note values besides the pitches 1..127.
namespace note {
inline constexpr std::uint8_t Empty = 0;
inline constexpr std::uint8_t LastPitch = 127;
inline constexpr std::uint8_t Off = 128;     // "STP"
inline constexpr std::uint8_t Default = 129; // play at the instrument's default pitch
inline constexpr std::uint8_t Rate11k = 130;
inline constexpr std::uint8_t Rate22k = 131;
inline constexpr std::uint8_t Rate44k = 132;
inline constexpr std::uint8_t LastValid = 132;
} // namespace note

struct NoteCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0; // 0 = none, 1..63 = slot index + 1
    bool operator==(const NoteCell&) const = default;
};

struct CommandCell {
    std::uint8_t command = 0;
    std::uint8_t levelHigh = 0;
    std::uint8_t levelLow = 0;
    std::uint8_t spare = 0;

    // The 16-bit argument: level high × 256 + level low.
    [[nodiscard]] std::uint16_t argument() const {
        return static_cast<std::uint16_t>(levelHigh << 8 | levelLow);
    }
    void setArgument(std::uint16_t value) {
        levelHigh = static_cast<std::uint8_t>(value >> 8);
        levelLow = static_cast<std::uint8_t>(value & 0xFF);
    }
    // Stores a one-byte argument from an older file format: it lands in level
    // high, except for commands 0x00 and 0x19, whose byte lands in level low.
    void setByteArgument(std::uint8_t value) {
        if (cmd::argumentInLevelLow(command)) {
            levelLow = value;
        } else {
            levelHigh = value;
        }
    }
    bool operator==(const CommandCell&) const = default;
};

// "C-1".."F#B", "---" for no note, "-|-" for no note with an instrument,
// "STP", "DEF", "11k", "22k", "44k", and "???" for invalid values.
std::string noteText(const NoteCell& cell);
std::string noteText(std::uint8_t note);
// The tracker's text for a cell: note, blank, then instrument, command and
// argument in hexadecimal ("%s %2X%02X%04X").
std::string cellText(const NoteCell& noteCell, const CommandCell& commandCell);

} // namespace sx
