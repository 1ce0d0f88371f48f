#pragma once
// The program list's caret and what typing at it does, without a window.
//
// The caret sits on one of six places: the three characters of the volume
// column's cell, then the three of the waveform column's. Left and right
// move through them, wrapping around; up and down move the row.
//
// Typing enters the byte under the caret in two ways:
// - hexadecimal digits edit it as a hex editor does: at the start of the
//   cell (its blank or first digit) a digit sets the high half and the
//   caret moves on to the low half; there a digit sets the low half and the
//   caret goes to the next row. "FE" typed at a row's start is JMP.
// - an instruction is typed by its name ("JMP", "end"), from the start of
//   the cell or after a letter that is no hex digit; the letters gather
//   until they name an instruction of the column, which is then written,
//   and the caret goes to the next row. A, C and E are hex digits too: at
//   the start of a cell they set the high half, and go on as a name when
//   the next letter makes one.

#include "synth_editing/synth_program.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sx {

inline constexpr int kProgramRows = static_cast<int>(SynthSound::kProgramSize);

class ProgramCaret {
public:
    static constexpr int kPlaces = 6;        // three per column
    static constexpr int kPlacesPerCell = 3; // blank (or a name's first letter), high, low

    [[nodiscard]] int row() const { return row_; }
    [[nodiscard]] int place() const { return place_; }
    [[nodiscard]] ProgramColumn column() const {
        return place_ < kPlacesPerCell ? ProgramColumn::Volume : ProgramColumn::Waveform;
    }
    // The letters of an instruction name typed so far in this cell.
    [[nodiscard]] const std::string& pending() const { return pending_; }

    void moveTo(int row, int place);
    void left();
    void right();
    void up();
    void down();
    // Forgets a name being typed; false when there was none.
    bool cancelName();

    struct Result {
        enum class Kind { Nothing, Write, Rejected } kind = Kind::Nothing;
        ProgramColumn column = ProgramColumn::Volume;
        int row = 0;
        std::uint8_t value = 0;
        std::string typed; // what was refused
    };
    // A typed character; `current` is the byte under the caret now.
    Result type(char character, std::uint8_t current);

private:
    [[nodiscard]] bool atCellStart() const { return place_ % kPlacesPerCell < 2; }
    void nextRow();

    int row_ = 0;
    int place_ = 1;
    std::string pending_;
};

} // namespace sx
