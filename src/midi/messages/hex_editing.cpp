/*
 * Hex view and editing of one MIDI message: bytes to text and back, a screen cell of the dump to a
 * byte and digit, and a caret editor that turns keys into edit operations. HexEditor keeps a caret
 * (a byte index plus a digit, 0 high and 1 low), an anchor and a selection, all checked against a
 * length the caller passes, so most calls clamp them first. Edits come back as operations for the
 * caller to perform. runKey() gives consecutive edits of one kind a shared key so they can merge,
 * and newRun() after a move or mode change starts a new key.
 */
#include "midi/messages/hex_editing.h"

#include "edit/edit_operation.h"
#include "model/midi_message.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {

// A row starts with six hex digits and a colon, so byte cells begin at column 7.
constexpr std::uint32_t kOffsetCells = 7; // "%06lX:"
// Each byte takes a space and two digits.
constexpr std::uint32_t kCellsPerByte = 3;
// Any number of these in a row counts as one split between groups.
constexpr std::string_view kSeparators = " \t\r\n,;";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One group of digits with its decorations taken off; false when it holds
// anything but hex digits.
bool readGroup(std::string_view group, std::vector<std::uint8_t>& out) {
    // At most one decoration is taken off: 0x or 0X before, $ before, or h or H after; e.g.
    // "0x7F", "$7F" and "7Fh" all give 7F.
    if (group.size() > 2 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X'))
        group.remove_prefix(2);
    else if (group.size() > 1 && group[0] == '$')
        group.remove_prefix(1);
    else if (group.size() > 1 && (group.back() == 'h' || group.back() == 'H'))
        group.remove_suffix(1);
    if (group.empty()) return false;
    if (std::any_of(group.begin(), group.end(), [](char c) { return hexValue(c) < 0; }))
        return false;
    // A lone digit is one byte, so "7" gives 07; longer groups need an even count and are read in
    // pairs, e.g. "F0437E" gives F0 43 7E while "F04" fails.
    if (group.size() == 1) {
        out.push_back(static_cast<std::uint8_t>(hexValue(group[0])));
        return true;
    }
    if (group.size() % 2 != 0) return false;
    for (std::size_t at = 0; at < group.size(); at += 2)
        out.push_back(
            static_cast<std::uint8_t>(hexValue(group[at]) * 16 + hexValue(group[at + 1])));
    return true;
}

} // namespace

std::string hexBytesText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        // One space between bytes and none at the ends; an empty span gives an empty string.
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(kSeparators, at);
        if (at == std::string_view::npos) break;
        // find_first_of gives npos when the group runs to the end of the text, which min turns
        // into the text's size.
        const std::size_t end = std::min(text.find_first_of(kSeparators, at), text.size());
        // One bad group rejects the whole text; text of separators only gives an empty vector.
        if (!readGroup(text.substr(at, end - at), bytes)) return std::nullopt;
        at = end;
    }
    return bytes;
}

HexHit hexDumpHit(std::uint32_t row, std::uint32_t column, std::uint32_t bytesPerRow,
                  std::uint32_t length) {
    bytesPerRow = std::max<std::uint32_t>(bytesPerRow, 1);
    const std::uint64_t rowStart = std::uint64_t{row} * bytesPerRow;
    // Clicks below the last row land past the end, where typing appends.
    if (rowStart >= length) return {length, 0};
    // A click in the offset column picks the row's first byte.
    if (column < kOffsetCells) return {static_cast<std::uint32_t>(rowStart), 0};
    // Each byte owns the space before its digits: e.g. columns 13 and 14 (the space and the high
    // digit) give byte 2 digit 0, and column 15 gives its low digit, digit 1.
    const std::uint32_t index = (column - kOffsetCells) / kCellsPerByte;
    const std::uint32_t cell = (column - kOffsetCells) % kCellsPerByte;
    // Right of the row's last cell picks that byte's low digit, or the end when the row is short.
    if (index >= bytesPerRow) {
        const std::uint64_t last = rowStart + bytesPerRow - 1;
        return last < length ? HexHit{static_cast<std::uint32_t>(last), 1} : HexHit{length, 0};
    }
    const std::uint64_t byte = rowStart + index;
    if (byte >= length) return {length, 0};
    return {static_cast<std::uint32_t>(byte), cell == 2 ? 1 : 0};
}

std::uint32_t hexDumpDigitColumn(std::uint32_t byteInRow) {
    // The high digit, one past the byte's space: byte 0 is at column 8, byte 1 at 11.
    return kOffsetCells + 1 + byteInRow * kCellsPerByte;
}

void HexEditor::setMessage(MessageRef ref) {
    ref_ = ref;
    caret_ = 0;
    digit_ = 0;
    anchor_.reset();
    selection_.reset();
    newRun();
}

void HexEditor::setInsertMode(bool on) {
    insert_ = on;
    newRun();
}

std::optional<HexEditor::Range> HexEditor::selection() const {
    return selection_;
}

void HexEditor::endRun() {
    newRun();
}

void HexEditor::clamp(std::uint32_t length) {
    caret_ = std::min(caret_, length);
    // The place past the end has no low digit, so the digit is reset there.
    if (caret_ == length) digit_ = 0;
    if (anchor_) anchor_ = std::min(*anchor_, length);
    if (selection_) {
        selection_->end = std::min(selection_->end, length);
        // A selection cut down to nothing is dropped.
        if (selection_->first >= selection_->end) selection_.reset();
    }
}

void HexEditor::move(HexMotion motion, bool extend, std::uint32_t length, std::uint32_t bytesPerRow,
                     std::uint32_t rowsPerPage) {
    clamp(length);
    newRun();
    bytesPerRow = std::max<std::uint32_t>(bytesPerRow, 1);
    // The anchor is set only at the first extending move, so later moves grow or shrink the
    // selection from it.
    if (extend && !anchor_) anchor_ = caret_;
    // A selection runs over whole bytes.
    if (extend && motion == HexMotion::Left) motion = HexMotion::ByteLeft;
    if (extend && motion == HexMotion::Right) motion = HexMotion::ByteRight;
    // Moving down from the last row does nothing; from a higher row a target past the end lands at
    // the end, e.g. with 16 per row and length 40, caret 30 goes to 40 while caret 35 stays.
    const auto rowsDown = [&](std::uint32_t rows) {
        const std::uint64_t target = std::uint64_t{caret_} + std::uint64_t{rows} * bytesPerRow;
        // Below the last row: the place past the end.
        if (caret_ / bytesPerRow != length / bytesPerRow)
            caret_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(target, length));
    };
    // On the first row this does nothing; otherwise a move past the top lands in the same column
    // of the first row, e.g. 10 rows of 16 up from caret 50 gives 2.
    const auto rowsUp = [&](std::uint32_t rows) {
        const std::uint64_t back = std::uint64_t{rows} * bytesPerRow;
        if (caret_ >= bytesPerRow)
            caret_ =
                back <= caret_ ? caret_ - static_cast<std::uint32_t>(back) : caret_ % bytesPerRow;
    };
    switch (motion) {
    case HexMotion::Left:
        // Left steps through digits: from a low digit to the same byte's high digit, from a high
        // digit to the previous byte's low digit.
        if (digit_ == 1) {
            digit_ = 0;
        } else if (caret_ > 0) {
            --caret_;
            digit_ = 1;
        }
        break;
    case HexMotion::Right:
        if (caret_ == length) break;
        if (digit_ == 0) {
            digit_ = 1;
        } else {
            ++caret_;
            digit_ = 0;
        }
        break;
    case HexMotion::ByteLeft:
        // From a low digit, ByteLeft only goes back to the same byte's high digit.
        if (caret_ > 0 && digit_ == 0) --caret_;
        digit_ = 0;
        break;
    case HexMotion::ByteRight:
        caret_ = std::min(caret_ + 1, length);
        digit_ = 0;
        break;
    case HexMotion::Up:
        rowsUp(1);
        break;
    case HexMotion::Down:
        rowsDown(1);
        break;
    case HexMotion::PageUp:
        rowsUp(std::max<std::uint32_t>(rowsPerPage, 1));
        break;
    case HexMotion::PageDown:
        rowsDown(std::max<std::uint32_t>(rowsPerPage, 1));
        break;
    case HexMotion::RowStart:
        caret_ -= caret_ % bytesPerRow;
        digit_ = 0;
        break;
    case HexMotion::RowEnd: {
        // The low digit of the row's last byte, or of the message's last byte when the row is
        // short; an empty message keeps the caret at 0 and the digit is reset below.
        const std::uint64_t last = std::uint64_t{caret_ - caret_ % bytesPerRow} + bytesPerRow - 1;
        caret_ =
            length == 0 ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(last, length - 1));
        digit_ = 1;
        break;
    }
    case HexMotion::Start:
        caret_ = 0;
        digit_ = 0;
        break;
    case HexMotion::End:
        caret_ = length;
        digit_ = 0;
        break;
    }
    if (caret_ == length) digit_ = 0;
    if (!extend) {
        anchor_.reset();
        selection_.reset();
        return;
    }
    // An extending move always leaves the caret on a byte boundary, and an anchor equal to the
    // caret means no selection.
    digit_ = 0;
    if (*anchor_ == caret_)
        selection_.reset();
    else
        selection_ = Range{std::min(*anchor_, caret_), std::max(*anchor_, caret_)};
}

void HexEditor::moveTo(HexHit hit, bool extend, std::uint32_t length) {
    clamp(length);
    newRun();
    hit.byte = std::min(hit.byte, length);
    if (hit.byte == length) hit.digit = 0;
    if (!extend) {
        caret_ = hit.byte;
        digit_ = hit.digit;
        // A plain click sets the anchor too, so a later extending click selects from here.
        anchor_ = hit.byte;
        selection_.reset();
        return;
    }
    if (!anchor_) anchor_ = caret_;
    // The bytes under the mouse at both ends belong to the selection.
    const std::uint32_t first = std::min(*anchor_, hit.byte);
    // E.g. anchor 3 and a click on byte 7 select bytes 3 to 7 (end 8); the end is capped at the
    // length, so a click past the end selects to the end.
    const std::uint32_t end = std::min(std::max(*anchor_, hit.byte) + 1, length);
    if (first < end)
        selection_ = Range{first, end};
    else
        selection_.reset();
    caret_ = hit.byte;
    digit_ = 0;
}

void HexEditor::selectAll(std::uint32_t length) {
    newRun();
    anchor_ = 0;
    // The caret goes past the end, where the digit is always 0.
    caret_ = length;
    digit_ = 0;
    if (length > 0)
        selection_ = Range{0, length};
    else
        selection_.reset();
}

void HexEditor::newRun() {
    runKind_ = 0;
}

// The counter goes up only when the kind changes, so a run of typed digits shares one key such as
// "hex 4i" until a move or another kind of edit.
std::string HexEditor::runKey(char kind) {
    if (kind != runKind_) {
        ++run_;
        runKind_ = kind;
    }
    return "hex " + std::to_string(run_) + kind;
}

std::unique_ptr<EditOperation> HexEditor::typeDigit(const Module& module, int value) {
    refusal_.clear();
    const MidiMessage* message = findMessage(module, ref_);
    // No message, or a value outside 0..15, gives no operation and no refusal text.
    if (message == nullptr || value < 0 || value > 15) return nullptr;
    const std::uint32_t length = message->length();
    clamp(length);
    if (selection_) {
        // Typing starts where the selection does.
        caret_ = selection_->first;
        digit_ = 0;
        selection_.reset();
        anchor_.reset();
        newRun();
    }
    const auto digit = static_cast<std::uint8_t>(value);
    std::unique_ptr<EditOperation> operation;
    // At the end, or in insert mode on a high digit, a new byte is inserted with this digit high
    // and 0 low; the caret then stays on its low digit so the next digit fills it in.
    if (caret_ == length || (insert_ && digit_ == 0)) {
        const std::uint8_t byte = static_cast<std::uint8_t>(digit << 4);
        operation = makeMessageInsert(module, ref_, caret_, std::span(&byte, 1), runKey('i'));
        digit_ = 1;
        return operation;
    }
    const std::uint8_t old = message->byte(caret_);
    // The other digit is kept: e.g. on byte 3C, typing 7 on the high digit gives 7C and on the low
    // digit gives 37.
    const std::uint8_t byte = digit_ == 0 ? static_cast<std::uint8_t>((digit << 4) | (old & 0x0F))
                                          : static_cast<std::uint8_t>((old & 0xF0) | digit);
    if (insert_ || (digit_ == 1 && runKind_ == 'i')) {
        // The low digit of a byte just inserted (or appended): part of the
        // same step.
        std::vector<std::uint8_t> content = message->data();
        content[caret_] = byte;
        operation =
            makeMessageReplace(module, ref_, std::move(content), "Insert Bytes", runKey('i'));
    } else {
        // The 'o' key differs from the insert key, so switching between inserting and overwriting
        // starts a new step.
        operation = makeMessageOverwrite(module, ref_, caret_, std::span(&byte, 1), runKey('o'));
    }
    // The high digit moves to the low one; the low digit moves on to the next byte's high digit.
    if (digit_ == 0) {
        digit_ = 1;
    } else {
        ++caret_;
        digit_ = 0;
    }
    return operation;
}

std::unique_ptr<EditOperation> HexEditor::deleteRange(const Module& module, std::uint32_t first,
                                                      std::uint32_t count) {
    const MidiMessage* message = findMessage(module, ref_);
    if (message == nullptr || count == 0) return nullptr;
    // Deleting every byte would leave an empty message, so it is refused with text for the caller
    // to show.
    if (count >= message->length()) {
        refusal_ = kKeepOneByteText;
        return nullptr;
    }
    // Deletes share the 'd' run key, so successive deletes can merge.
    return makeMessageDelete(module, ref_, first, count, runKey('d'));
}

std::unique_ptr<EditOperation> HexEditor::deleteForward(const Module& module) {
    refusal_.clear();
    const MidiMessage* message = findMessage(module, ref_);
    if (message == nullptr) return nullptr;
    clamp(message->length());
    if (selection_) {
        auto operation =
            deleteRange(module, selection_->first, selection_->end - selection_->first);
        if (operation) {
            caret_ = selection_->first;
            digit_ = 0;
            selection_.reset();
            anchor_.reset();
        }
        return operation;
    }
    // At the end there is nothing ahead to delete.
    if (caret_ >= message->length()) return nullptr;
    auto operation = deleteRange(module, caret_, 1);
    if (operation) digit_ = 0;
    return operation;
}

std::unique_ptr<EditOperation> HexEditor::deleteBackward(const Module& module) {
    refusal_.clear();
    const MidiMessage* message = findMessage(module, ref_);
    if (message == nullptr) return nullptr;
    clamp(message->length());
    // With a selection, or on a low digit, deleting backward removes the byte under the caret as
    // deleting forward does.
    if (selection_ || digit_ == 1) return deleteForward(module);
    if (caret_ == 0) return nullptr;
    auto operation = deleteRange(module, caret_ - 1, 1);
    // The caret follows back only when an operation is made.
    if (operation) --caret_;
    return operation;
}

std::unique_ptr<EditOperation> HexEditor::paste(const Module& module,
                                                std::span<const std::uint8_t> bytes) {
    refusal_.clear();
    const MidiMessage* message = findMessage(module, ref_);
    if (message == nullptr) return nullptr;
    if (bytes.empty()) {
        refusal_ = kNoHexBytesText;
        return nullptr;
    }
    clamp(message->length());
    const std::vector<std::uint8_t>& old = message->data();
    std::uint32_t from = caret_;
    std::uint32_t to = caret_; // the old bytes [from, to) give way
    if (selection_) {
        from = selection_->first;
        to = selection_->end;
    } else if (!insert_) {
        // Overwriting replaces as many old bytes as are pasted, up to the end: e.g. 3 bytes pasted
        // at 8 in a 10-byte message replace bytes 8 and 9 and make it 11 bytes long.
        to = static_cast<std::uint32_t>(std::min<std::size_t>(caret_ + bytes.size(), old.size()));
    }
    std::vector<std::uint8_t> content;
    content.reserve(old.size() - (to - from) + bytes.size());
    content.insert(content.end(), old.begin(), old.begin() + from);
    content.insert(content.end(), bytes.begin(), bytes.end());
    content.insert(content.end(), old.begin() + to, old.end());
    // A paste ends the current run, so typing after it gets a new key.
    newRun();
    auto operation = makeMessageReplace(module, ref_, std::move(content), "Paste Bytes");
    // The caret lands right after the pasted bytes.
    caret_ = from + static_cast<std::uint32_t>(bytes.size());
    digit_ = 0;
    selection_.reset();
    anchor_.reset();
    return operation;
}

std::string HexEditor::copyText(const Module& module) const {
    const MidiMessage* message = findMessage(module, ref_);
    if (message == nullptr || !selection_) return {};
    // The selection is capped at the message's current length, which may have shrunk since it was
    // made; nothing left gives empty text.
    const std::uint32_t end = std::min(selection_->end, message->length());
    if (selection_->first >= end) return {};
    return hexBytesText(
        std::span(message->data()).subspan(selection_->first, end - selection_->first));
}

} // namespace sx
