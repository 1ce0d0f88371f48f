/*
 * Turns keystrokes in the program list into byte writes. ProgramCaret keeps the row, one of six
 * places and the letters of an instruction name in progress. type() reads a character against the
 * byte under the caret, returns a write, a refusal or nothing, and moves the caret itself. Every
 * move clears the pending name, except a moveTo within the same cell.
 */
#include "synth_editing/program_typing.h"

#include <algorithm>
#include <cctype>

namespace sx {

namespace {

// Only upper-case letters are taken as digits; type() upper-cases the character before calling
// this.
std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

} // namespace

void ProgramCaret::moveTo(int row, int place) {
    const int rowBefore = row_;
    const int cellBefore = place_ / kPlacesPerCell;
    row_ = std::clamp(row, 0, kProgramRows - 1);
    place_ = std::clamp(place, 0, kPlaces - 1);
    // A name goes on only in the cell it was begun in.
    if (row_ != rowBefore || place_ / kPlacesPerCell != cellBefore) pending_.clear();
}

void ProgramCaret::left() {
    pending_.clear();
    // Adding kPlaces before the modulo keeps the result non-negative: from place 0, left goes to
    // 5.
    place_ = (place_ + kPlaces - 1) % kPlaces;
}

void ProgramCaret::right() {
    pending_.clear();
    place_ = (place_ + 1) % kPlaces;
}

void ProgramCaret::up() {
    pending_.clear();
    row_ = std::max(row_ - 1, 0);
}

void ProgramCaret::down() {
    pending_.clear();
    row_ = std::min(row_ + 1, kProgramRows - 1);
}

bool ProgramCaret::cancelName() {
    const bool had = !pending_.empty();
    pending_.clear();
    return had;
}

void ProgramCaret::nextRow() {
    pending_.clear();
    row_ = std::min(row_ + 1, kProgramRows - 1);
    // The next byte's high half.
    place_ = (place_ / kPlacesPerCell) * kPlacesPerCell + 1;
}

ProgramCaret::Result ProgramCaret::type(char character, std::uint8_t current) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    const ProgramColumn col = column();
    Result result;
    result.column = col;
    result.row = row_;
    const auto write = [&](std::uint8_t value) {
        result.kind = Result::Kind::Write;
        result.value = value;
    };
    const std::string candidate = pending_ + c;
    const std::optional<int> digit = hexDigit(c);

    // A complete instruction name wins over everything else: its byte is written and the caret
    // moves to the next row.
    if (const auto instruction = programInstruction(col, candidate)) {
        write(*instruction);
        nextRow();
        return result;
    }
    // A name can start only at the cell start or with a letter that is not a hex digit; in the
    // middle of a cell a digit is always the low half.
    const bool startsName = !pending_.empty() || atCellStart() || !digit;
    if (startsName && programMnemonicBegins(col, candidate)) {
        // A, C or E at the start of a cell is also the high half of a byte.
        if (pending_.empty() && digit) {
            // The high half is written at once, so the digit counts even if no name follows: 'A'
            // typed on 0x37 gives 0xA7. The letter stays pending, with the caret on the low half.
            write(static_cast<std::uint8_t>((*digit << 4) | (current & 0x0F)));
            place_ = (place_ / kPlacesPerCell) * kPlacesPerCell + 2;
        }
        pending_ = candidate;
        return result;
    }
    // Letters that were a name's beginning and are not one now.
    const bool nameBroken = pending_.size() > 1 || (pending_.size() == 1 && !hexDigit(pending_[0]));
    if (nameBroken || !digit) {
        // A refusal hands back the whole candidate for display and drops the name, leaving the
        // caret where it was.
        result.kind = Result::Kind::Rejected;
        result.typed = candidate;
        pending_.clear();
        return result;
    }
    // Places 0 and 1 take the high half and keep the low half of `current`; otherwise the digit
    // replaces the low half. Typing 3 and then 7 on 0x00 gives 0x30 and then 0x37, with the caller
    // passing the updated byte.
    if (atCellStart() && pending_.empty()) {
        write(static_cast<std::uint8_t>((*digit << 4) | (current & 0x0F)));
        place_ = (place_ / kPlacesPerCell) * kPlacesPerCell + 2;
    } else {
        write(static_cast<std::uint8_t>((current & 0xF0) | *digit));
        nextRow();
    }
    pending_.clear();
    return result;
}

} // namespace sx
