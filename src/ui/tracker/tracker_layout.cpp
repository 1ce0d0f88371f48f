/*
 * Computes pixel positions inside one track from the character width, the three configurable gaps
 * and the number of command pages drawn. Field and caret positions are sums of character widths
 * and gaps. The page-aware variants shift command-part positions by one pageStride per page, while
 * the note and instrument stay put. columnAt inverts caret by asking pageAt for the page first.
 */
#include "ui/tracker/tracker_layout.h"

#include <algorithm>

namespace sx::ui {

// With charWidth 8 and gaps {4,2,2}, the note starts at 2, the instrument at 26, the command at
// 54, level high at 72 and level low at 90.
TrackerLayout::Span TrackerLayout::field(Field which) const {
    const int c = charWidth;
    switch (which) {
    case Field::Note:
        return {kPadding, 3 * c};
    case Field::Instrument:
        return {kPadding + 3 * c, 3 * c};
    case Field::Command:
        return {kPadding + 6 * c + gaps[0], 2 * c};
    case Field::LevelHigh:
        return {kPadding + 8 * c + gaps[0] + gaps[1], 2 * c};
    case Field::LevelLow:
        return {kPadding + 10 * c + gaps[0] + gaps[1] + gaps[2], 2 * c};
    }
    return {};
}

TrackerLayout::Span TrackerLayout::field(Field which, int page) const {
    Span span = field(which);
    if (which != Field::Note && which != Field::Instrument) span.x += page * pageStride();
    return span;
}

int TrackerLayout::pageStride() const {
    return 7 * charWidth + gaps[0] + gaps[1] + gaps[2];
}

// Scans from the highest page down, and page p begins halfway across the blank character before
// its gap and command. A click on that blank's right half therefore already picks page p.
int TrackerLayout::pageAt(int x) const {
    for (int page = pages - 1; page > 0; --page)
        if (x >= field(Field::Command, page).x - gaps[0] - charWidth / 2) return page;
    return 0;
}

TrackerLayout::Span TrackerLayout::caret(int column, int page) const {
    Span span = caret(column);
    if (column >= 3) span.x += page * pageStride();
    return span;
}

// Column 0 is the note; columns 1..8 are single characters counted from character 4. Columns 1-2
// are the instrument digits, 3-4 the command, 5-6 level high and 7-8 level low, and each pair is
// shifted by the gaps before it.
TrackerLayout::Span TrackerLayout::caret(int column) const {
    if (column <= 0) return {kPadding, 3 * charWidth};
    int x = kPadding + (column + 3) * charWidth;
    if (column >= 3) x += gaps[0];
    if (column >= 5) x += gaps[1];
    if (column >= 7) x += gaps[2];
    return {x, charWidth};
}

int TrackerLayout::columnAt(int x) const {
    const int page = pageAt(x);
    for (int column = 8; column > 0; --column)
        if (x >= caret(column, page).x) return column;
    return 0;
}

TrackerLayout::Span TrackerLayout::notePart() const {
    // Six characters and three pixels, but never into the command's digits.
    return {0, std::min(kPadding + 6 * charWidth + 3, field(Field::Command).x)};
}

TrackerLayout::Span TrackerLayout::commandPart() const {
    const Span note = notePart();
    return {note.width, trackWidth() - note.width};
}

// The cell's 12 characters, the three gaps, one blank character between tracks, and one stride for
// each extra page. With the numbers above, one page gives 2 + 96 + 8 + 8 = 114.
int TrackerLayout::trackWidth() const {
    return kPadding + kCellChars * charWidth + gaps[0] + gaps[1] + gaps[2] + charWidth +
           (std::max(pages, 1) - 1) * pageStride();
}

int TrackerLayout::lineNumberWidth() const {
    return kLineNumberChars * charWidth + 2 * charWidth;
}

} // namespace sx::ui
