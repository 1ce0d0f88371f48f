/*
 * Turns Qt key events into the tracker's KeyEvent: modifiers, auto-repeat, a set-1 scan code for
 * the key's physical position, and a key kind with a number or a character. The position is the
 * native scan code minus 8 on X11, Wayland and offscreen platforms, and otherwise comes from a
 * US-QWERTY table looked up by Qt key. translateKey tries keypad keys, function keys, named keys,
 * the key left of 1, and finally letters and digits, stopping at the first that matches.
 * ControlKeys must see every Control press and release through follow before leftHeld can tell
 * left from right.
 */
#include "ui/tracker/key_translation.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <array>
#include <utility>

namespace sx::ui {

namespace {

constexpr std::uint32_t kEvdevOffset = 8;
constexpr std::uint32_t kLeftControlNative = 37;   // evdev KEY_LEFTCTRL + 8
constexpr std::uint32_t kRightControlNative = 105; // evdev KEY_RIGHTCTRL + 8

// Set-1 codes of the keypad.
namespace pad {
// Several of these codes equal the cursor block's: Eight is 0x48, the same as Up in kUsQwerty, and
// Dot is 0x53, the same as Delete.
constexpr std::uint16_t Star = 0x37, Seven = 0x47, Eight = 0x48, Nine = 0x49, Minus = 0x4A,
                        Four = 0x4B, Five = 0x4C, Six = 0x4D, Plus = 0x4E, One = 0x4F, Two = 0x50,
                        Three = 0x51, Zero = 0x52, Dot = 0x53, Slash = 0x62; // evdev KPSLASH
} // namespace pad

// Where a US-QWERTY keyboard has each key (unshifted and shifted forms).
constexpr std::array<std::pair<int, std::uint16_t>, 94> kUsQwerty = {{
    {Qt::Key_1, 0x02},
    {Qt::Key_Exclam, 0x02},
    {Qt::Key_2, 0x03},
    {Qt::Key_At, 0x03},
    {Qt::Key_3, 0x04},
    {Qt::Key_NumberSign, 0x04},
    {Qt::Key_4, 0x05},
    {Qt::Key_Dollar, 0x05},
    {Qt::Key_5, 0x06},
    {Qt::Key_Percent, 0x06},
    {Qt::Key_6, 0x07},
    {Qt::Key_AsciiCircum, 0x07},
    {Qt::Key_7, 0x08},
    {Qt::Key_Ampersand, 0x08},
    {Qt::Key_8, 0x09},
    {Qt::Key_Asterisk, 0x09},
    {Qt::Key_9, 0x0A},
    {Qt::Key_ParenLeft, 0x0A},
    {Qt::Key_0, 0x0B},
    {Qt::Key_ParenRight, 0x0B},
    {Qt::Key_Minus, 0x0C},
    {Qt::Key_Underscore, 0x0C},
    {Qt::Key_Equal, 0x0D},
    {Qt::Key_Plus, 0x0D},
    {Qt::Key_Q, 0x10},
    {Qt::Key_W, 0x11},
    {Qt::Key_E, 0x12},
    {Qt::Key_R, 0x13},
    {Qt::Key_T, 0x14},
    {Qt::Key_Y, 0x15},
    {Qt::Key_U, 0x16},
    {Qt::Key_I, 0x17},
    {Qt::Key_O, 0x18},
    {Qt::Key_P, 0x19},
    {Qt::Key_BracketLeft, 0x1A},
    {Qt::Key_BraceLeft, 0x1A},
    {Qt::Key_BracketRight, 0x1B},
    {Qt::Key_BraceRight, 0x1B},
    {Qt::Key_A, 0x1E},
    {Qt::Key_S, 0x1F},
    {Qt::Key_D, 0x20},
    {Qt::Key_F, 0x21},
    {Qt::Key_G, 0x22},
    {Qt::Key_H, 0x23},
    {Qt::Key_J, 0x24},
    {Qt::Key_K, 0x25},
    {Qt::Key_L, 0x26},
    {Qt::Key_Semicolon, 0x27},
    {Qt::Key_Colon, 0x27},
    {Qt::Key_Apostrophe, 0x28},
    {Qt::Key_QuoteDbl, 0x28},
    {Qt::Key_QuoteLeft, 0x29},
    {Qt::Key_AsciiTilde, 0x29},
    {Qt::Key_section, 0x29},
    {Qt::Key_Backslash, 0x2B},
    {Qt::Key_Bar, 0x2B},
    {Qt::Key_Z, 0x2C},
    {Qt::Key_X, 0x2D},
    {Qt::Key_C, 0x2E},
    {Qt::Key_V, 0x2F},
    {Qt::Key_B, 0x30},
    {Qt::Key_N, 0x31},
    {Qt::Key_M, 0x32},
    {Qt::Key_Comma, 0x33},
    {Qt::Key_Less, 0x33},
    {Qt::Key_Period, 0x34},
    {Qt::Key_Greater, 0x34},
    {Qt::Key_Slash, 0x35},
    {Qt::Key_Question, 0x35},
    {Qt::Key_Escape, 0x01},
    {Qt::Key_Backspace, 0x0E},
    {Qt::Key_Tab, 0x0F},
    {Qt::Key_Return, 0x1C},
    {Qt::Key_Space, 0x39},
    {Qt::Key_F1, 0x3B},
    {Qt::Key_F2, 0x3C},
    {Qt::Key_F3, 0x3D},
    {Qt::Key_F4, 0x3E},
    {Qt::Key_F5, 0x3F},
    {Qt::Key_F6, 0x40},
    {Qt::Key_F7, 0x41},
    {Qt::Key_F8, 0x42},
    {Qt::Key_F9, 0x43},
    {Qt::Key_F10, 0x44},
    {Qt::Key_F11, 0x57},
    {Qt::Key_F12, 0x58},
    {Qt::Key_Delete, 0x53},
    {Qt::Key_Up, 0x48},
    {Qt::Key_Down, 0x50},
    {Qt::Key_Left, 0x4B},
    {Qt::Key_Right, 0x4D},
    {Qt::Key_Insert, 0x52},
    {Qt::Key_Home, 0x47},
    {Qt::Key_End, 0x4F},
}};

bool evdevPlatform() {
    // Qt's offscreen platform has no keyboard of its own: the only events
    // with codes there are made by tools and tests, in X11's form.
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")) ||
           name == QLatin1String("offscreen");
}

// The keypad key of a scan code or, with the keypad modifier, of Qt's key
// (NumLock off gives the cursor keys' codes).
std::optional<std::pair<Key, int>> keypadKey(int qtKey, std::uint16_t position, bool keypad) {
    // These four positions belong only to the keypad, so they count as keypad keys without the
    // keypad modifier.
    switch (position) {
    case pad::Star:
        return std::pair{Key::KeypadStar, 0};
    case pad::Slash:
        return std::pair{Key::KeypadSlash, 0};
    case pad::Minus:
        return std::pair{Key::KeypadMinus, 0};
    case pad::Plus:
        return std::pair{Key::KeypadPlus, 0};
    default:
        break;
    }
    // Without the modifier, every other position is left to the cursor and named-key handling.
    if (!keypad) return std::nullopt;
    // The digit keys' set-1 codes are those of the cursor block; only the
    // keypad modifier tells them apart.
    switch (position) {
    case pad::Seven:
        return std::pair{Key::KeypadDigit, 7};
    case pad::Eight:
        return std::pair{Key::KeypadDigit, 8};
    case pad::Nine:
        return std::pair{Key::KeypadDigit, 9};
    case pad::Four:
        return std::pair{Key::KeypadDigit, 4};
    case pad::Five:
        return std::pair{Key::KeypadDigit, 5};
    case pad::Six:
        return std::pair{Key::KeypadDigit, 6};
    case pad::One:
        return std::pair{Key::KeypadDigit, 1};
    case pad::Two:
        return std::pair{Key::KeypadDigit, 2};
    case pad::Three:
        return std::pair{Key::KeypadDigit, 3};
    case pad::Zero:
        return std::pair{Key::KeypadDigit, 0};
    case pad::Dot:
        return std::pair{Key::KeypadDot, 0};
    default:
        break;
    }
    // Reached when the position matched nothing, for example 0 from an unknown key; Qt's key then
    // decides, so Key_5 gives KeypadDigit 5.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return std::pair{Key::KeypadDigit, qtKey - Qt::Key_0};
    switch (qtKey) {
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return std::pair{Key::KeypadDot, 0};
    case Qt::Key_Asterisk:
        return std::pair{Key::KeypadStar, 0};
    case Qt::Key_Slash:
        return std::pair{Key::KeypadSlash, 0};
    case Qt::Key_Plus:
        return std::pair{Key::KeypadPlus, 0};
    case Qt::Key_Minus:
        return std::pair{Key::KeypadMinus, 0};
    default:
        return std::nullopt;
    }
}

} // namespace

void ControlKeys::follow(const QKeyEvent& event) {
    // Events for any key but Control are ignored.
    if (event.key() != Qt::Key_Control) return;
    const bool down = event.type() == QEvent::KeyPress;
    const std::uint32_t code = event.nativeScanCode();
    // Any other native code leaves known_ untouched, so a platform that never reports these two
    // codes never sets it.
    if (code == kLeftControlNative) {
        left_ = down;
        known_ = true;
    } else if (code == kRightControlNative) {
        right_ = down;
        known_ = true;
    }
}

bool ControlKeys::leftHeld(bool anyControl) const {
    if (!anyControl) return false;
    // Until a press has told the sides apart, any held Control counts as left; after that, only
    // the left key's recorded state counts.
    return known_ ? left_ : true;
}

std::uint16_t positionOf(int qtKey, std::uint32_t nativeScanCode, bool evdev) {
    // The code must lie in 9..0x107, so the result is 1..0xFF and never 0; native 0x10 gives
    // position 0x08. Codes outside that range fall back to the table.
    if (evdev && nativeScanCode > kEvdevOffset && nativeScanCode < 0x100 + kEvdevOffset)
        return static_cast<std::uint16_t>(nativeScanCode - kEvdevOffset);
    for (const auto& [key, code] : kUsQwerty)
        if (key == qtKey) return code;
    // 0 means the position is unknown.
    return 0;
}

std::uint16_t positionOf(const QKeyEvent& event) {
    return positionOf(event.key(), event.nativeScanCode(), evdevPlatform());
}

KeyEvent translateKey(const QKeyEvent& event, const ControlKeys& controls) {
    KeyEvent key;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    key.modifiers.shift = (modifiers & Qt::ShiftModifier) != 0;
    key.modifiers.ctrl = (modifiers & Qt::ControlModifier) != 0;
    key.modifiers.alt = (modifiers & Qt::AltModifier) != 0;
    key.modifiers.leftCtrl = controls.leftHeld(key.modifiers.ctrl);
    key.autoRepeat = event.isAutoRepeat();
    const int qtKey = event.key();
    // Filled before dispatch and kept on every result except keypad keys.
    key.scanCode = positionOf(event);

    if (const auto pad = keypadKey(qtKey, key.scanCode, (modifiers & Qt::KeypadModifier) != 0)) {
        key.key = pad->first;
        key.number = pad->second;
        key.scanCode = 0; // never a note
        return key;
    }
    // Relies on Qt's F1..F12 values being consecutive: F1 gives 1, F12 gives 12.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        key.key = Key::Function;
        key.number = qtKey - Qt::Key_F1 + 1;
        return key;
    }
    switch (qtKey) {
    case Qt::Key_Escape:
        key.key = Key::Escape;
        return key;
    case Qt::Key_Backspace:
        key.key = Key::Backspace;
        return key;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and is still Tab; shift stays in the modifiers.
    case Qt::Key_Backtab:
        key.key = Key::Tab;
        return key;
    case Qt::Key_Space:
        key.key = Key::Space;
        return key;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key.key = Key::Enter;
        return key;
    case Qt::Key_Delete:
        key.key = Key::Delete;
        return key;
    case Qt::Key_Up:
        key.key = Key::Up;
        return key;
    case Qt::Key_Down:
        key.key = Key::Down;
        return key;
    case Qt::Key_Left:
        key.key = Key::Left;
        return key;
    case Qt::Key_Right:
        key.key = Key::Right;
        return key;
    default:
        break;
    }
    // The key left of 1 switches spacing, by position.
    if (key.scanCode == scancode::Grave) {
        key.key = Key::Spacing;
        return key;
    }
    // Letters come from Qt's key codes, which are upper case, so 'A' results with or without
    // shift.
    key.key = Key::Other;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        key.character = static_cast<char>('A' + (qtKey - Qt::Key_A));
    } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        key.character = static_cast<char>('0' + (qtKey - Qt::Key_0));
    } else if (key.scanCode >= 0x02 && key.scanCode <= 0x0B) {
        // The digit row by position (AZERTY types signs there unshifted).
        key.character = key.scanCode == 0x0B ? '0' : static_cast<char>('1' + key.scanCode - 0x02);
    }
    // Keys matching nothing above are Other and keep whatever default character KeyEvent has.
    return key;
}

} // namespace sx::ui
