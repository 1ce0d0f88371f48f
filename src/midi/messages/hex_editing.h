#pragma once
// Editing a stored message in its hex dump, without a window: where the
// caret is and what a key does to the message.
//
// The caret sits on a byte and on one of its two digits; it may also sit
// just past the last byte, where typing appends. A hex digit typed on the
// high digit sets it and moves to the low one; on the low digit it sets it
// and moves on to the next byte. In overwrite mode the digits change the
// byte under the caret (past the end they append a byte); in insert mode the
// high digit inserts a new byte first. Delete takes the byte under the
// caret (or the selection), Backspace the one before it. Pasted bytes
// replace the selection, or go in at the caret (inserted, or written over
// the bytes there in overwrite mode, the message growing as needed).
//
// Every edit is an operation of the edit layer; what one run of keys of one
// kind changes (the digits typed one after another, the bytes deleted by a
// held key) is one undo step. A run ends when the caret is moved, the mode
// changes or another message is shown. The caret moves as if the operation
// returned will be performed.

#include "midi/messages/message_edits.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class EditOperation;
class Module;

inline constexpr std::string_view kKeepOneByteText = "A MIDI message keeps one byte at least.";
inline constexpr std::string_view kNoHexBytesText = "The clipboard holds no hex bytes.";

// Bytes written as hex text: "F0 41 10 F7".
[[nodiscard]] std::string hexBytesText(std::span<const std::uint8_t> bytes);
// Hex bytes read from text: pairs of digits separated by blanks, commas,
// semicolons or line ends; each group may be written "0xF0", "$F0" or
// "F0h", and a longer group of pairs is read pair by pair ("F04110"). A
// group of one digit is a byte of its own. None when anything else is in
// the text; an empty vector for a text without digits.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text);

// A character cell of the dump, as the mouse found it.
struct HexHit {
    std::uint32_t byte = 0; // may be the length: past the last byte
    int digit = 0;          // 0 high, 1 low
    bool operator==(const HexHit&) const = default;
};
// The byte and digit under character cell `column` of dump row `row`: the
// offset column gives the row's first byte, a blank before a byte that
// byte's high digit, a place right of the row's last byte that byte's low
// digit; below or right of the message's end, the place past its end.
[[nodiscard]] HexHit hexDumpHit(std::uint32_t row, std::uint32_t column, std::uint32_t bytesPerRow,
                                std::uint32_t length);
// The character cell where a byte's high digit is drawn in its row.
[[nodiscard]] std::uint32_t hexDumpDigitColumn(std::uint32_t byteInRow);

enum class HexMotion {
    Left,     // one digit back
    Right,    // one digit on
    ByteLeft, // to the previous byte's high digit
    ByteRight,
    Up, // one row
    Down,
    PageUp, // `rowsPerPage` rows
    PageDown,
    RowStart,
    RowEnd,
    Start, // the first byte
    End,   // past the last byte
};

class HexEditor {
public:
    // Shows message `ref`: the caret goes to its start, the selection away.
    void setMessage(MessageRef ref);
    [[nodiscard]] MessageRef message() const { return ref_; }

    [[nodiscard]] std::uint32_t caret() const { return caret_; }
    [[nodiscard]] int digit() const { return digit_; }
    [[nodiscard]] bool insertMode() const { return insert_; }
    void setInsertMode(bool on);

    // The selected bytes [first, end); none when nothing is selected.
    struct Range {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool operator==(const Range&) const = default;
    };
    [[nodiscard]] std::optional<Range> selection() const;

    // Keeps the caret and selection inside a message of `length` bytes
    // (after an undo made it shorter).
    void clamp(std::uint32_t length);
    // The next edit starts an undo step of its own (after an undo, say).
    void endRun();

    // Moves the caret; with `extend` the selection runs from where the
    // caret was when extending began.
    void move(HexMotion motion, bool extend, std::uint32_t length, std::uint32_t bytesPerRow,
              std::uint32_t rowsPerPage = 1);
    // Puts the caret on a place (a click); with `extend`, the selection
    // reaches from the anchor to this byte.
    void moveTo(HexHit hit, bool extend, std::uint32_t length);
    void selectAll(std::uint32_t length);

    // The edits. Each returns null when there is nothing to do; `refusal`
    // then tells why, when there is a reason worth telling.
    std::unique_ptr<EditOperation> typeDigit(const Module& module, int value);
    std::unique_ptr<EditOperation> deleteForward(const Module& module);
    std::unique_ptr<EditOperation> deleteBackward(const Module& module);
    std::unique_ptr<EditOperation> paste(const Module& module, std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::string_view refusal() const { return refusal_; }

    // The selected bytes as hex text; empty without a selection.
    [[nodiscard]] std::string copyText(const Module& module) const;

private:
    void newRun();
    std::string runKey(char kind);
    std::unique_ptr<EditOperation> deleteRange(const Module& module, std::uint32_t first,
                                               std::uint32_t count);

    MessageRef ref_;
    std::uint32_t caret_ = 0;
    int digit_ = 0;
    bool insert_ = false;
    std::optional<std::uint32_t> anchor_; // where a selection being made began
    std::optional<Range> selection_;
    std::string refusal_;
    std::uint64_t run_ = 0; // the number of the current run of keys
    char runKind_ = 0;      // what the current run does
};

} // namespace sx
