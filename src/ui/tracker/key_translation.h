#pragma once
// Qt's key events as note entry's KeyEvent. Notes and the keypad go by the
// key's position: the native scan code (on X11 and Wayland the evdev code
// + 8, whose evdev numbers equal the set-1 codes for these keys), so that
// Z-S-X-D-C play the same notes on QWERTY, AZERTY, QWERTZ and Dvorak.
// Where no scan code is given (Qt's offscreen platform, other systems) a
// US-QWERTY table of Qt keys stands in. Command keys (Ctrl+letter, Space,
// F-keys) follow the key the layout gives, as in every other program.

#include "tracker_editing/note_entry.h"

#include <cstdint>

class QKeyEvent;

namespace sx::ui {

// Whether the left Control key in particular is held: tracked from the
// presses and releases of the Control keys' native codes. Without native
// codes, any Control counts as the left one.
class ControlKeys {
public:
    // Follows a press or release of any key; returns nothing.
    void follow(const QKeyEvent& event);
    [[nodiscard]] bool leftHeld(bool anyControl) const;

private:
    bool left_ = false;
    bool right_ = false;
    bool known_ = false; // native codes have been seen
};

// The set-1 scan code of a key event: the native code on X11 and Wayland,
// else the US-QWERTY position of Qt's key; 0 when unknown.
std::uint16_t positionOf(const QKeyEvent& event);
// The same from parts, for platforms and tests: `nativeScanCode` as Qt
// reports it, `evdevPlatform` when it is an evdev code + 8.
std::uint16_t positionOf(int qtKey, std::uint32_t nativeScanCode, bool evdevPlatform);

KeyEvent translateKey(const QKeyEvent& event, const ControlKeys& controls);

} // namespace sx::ui
