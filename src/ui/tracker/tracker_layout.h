#pragma once
// Where things are in the tracker's grid, from the font's character size
// and the three gaps: the fields of a cell ("%s %2X%02X%04X": note, blank
// and instrument, command, level high, level low), the caret of each
// column, the note and command parts that a selection covers, and the
// widths of the line-number column and of a track.

#include <array>

namespace sx::ui {

struct TrackerLayout {
    int charWidth = 8;
    int lineHeight = 16;
    std::array<int, 3> gaps{}; // before the command, before level high, between the level bytes
    // Command pages drawn side by side (1: only the current page). Page p's
    // command part follows page p-1's after a blank character.
    int pages = 1;

    static constexpr int kPadding = 2;    // left of a cell's text
    static constexpr int kCellChars = 12; // "C-3 01" "0C" "40" "00"
    static constexpr int kNoteChars = 3;
    static constexpr int kLineNumberChars = 4;

    enum class Field { Note, Instrument, Command, LevelHigh, LevelLow };
    struct Span {
        int x = 0; // from the track's left edge
        int width = 0;
    };

    // The text of a field: the note's 3 characters; the blank and the two
    // instrument digits; 2 command digits; 2 and 2 level digits.
    [[nodiscard]] Span field(Field which) const;
    // A command field of page `page` (the note fields are the same on
    // every page).
    [[nodiscard]] Span field(Field which, int page) const;
    // How far each further page's command part lies right of the one
    // before: a blank character, the command and the level.
    [[nodiscard]] int pageStride() const;
    // The page whose command part is under x (0 left of page 1).
    [[nodiscard]] int pageAt(int x) const;
    // The caret of column 0..8: three characters wide on the note, one
    // elsewhere.
    [[nodiscard]] Span caret(int column) const;
    [[nodiscard]] Span caret(int column, int page) const;
    // The column under x (from the track's left edge).
    [[nodiscard]] int columnAt(int x) const;
    // A selection's background: the note part (note and instrument, six
    // characters and three pixels) and the command part (the rest).
    [[nodiscard]] Span notePart() const;
    [[nodiscard]] Span commandPart() const;
    // A track's whole width, with a character's room between tracks.
    [[nodiscard]] int trackWidth() const;
    [[nodiscard]] int lineNumberWidth() const;
};

} // namespace sx::ui
