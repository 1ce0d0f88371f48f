#pragma once
// The keyboard as a note keyboard: notes by key position (PC scan codes of
// the set-1 kind, which Linux's evdev numbers equal for these keys), the
// octave keys and the keypad's instrument selection.

#include <cstdint>
#include <optional>
#include <string>

namespace sx {

namespace scancode {
inline constexpr std::uint16_t Key1 = 0x02;
inline constexpr std::uint16_t Key2 = 0x03;
inline constexpr std::uint16_t Key4 = 0x05;
inline constexpr std::uint16_t S = 0x1F;
inline constexpr std::uint16_t F = 0x21;
inline constexpr std::uint16_t Grave = 0x29; // left of 1: the Spacing key ("§" on Nordic layouts)
} // namespace scancode

inline constexpr int kOctaves = 10; // "Keyboard: Octaves" 0..9

struct NoteKey {
    std::uint16_t scanCode = 0;
    bool shift = false;
};

// The note a key gives at an octave, or nothing. `defaultPitchNote` is the
// note that the current instrument's default pitch corresponds to (Shift+F).
std::optional<std::uint8_t> noteForKey(NoteKey key, int octave, std::uint8_t defaultPitchNote);

// F1..F4 (index 0..3): the octave the key sets, for sampled and for MIDI
// current instruments.
int octaveForKey(int functionKey, int octave, bool midiInstrument);

// Keypad digit 0..9 with the current slot: the slot it selects (groups of
// 16 instruments; pressing 1..6 again on the selected instrument gives
// A..F).
int slotForKeypadDigit(int digit, int currentSlot);
// Keypad ".": the next group of 16.
int slotForNextGroup(int currentSlot);

} // namespace sx
