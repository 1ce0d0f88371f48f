#pragma once
// Drawing the tracker's grid: each cell is drawn from a small cache of
// finished cell images (a cell's text, colours and selection part), made
// of cached field images, so that a full screen is a few thousand blits of
// opaque images. The painter draws what a frame says (the block, the lines
// in sight, the cursor and the selection) into any part of the viewport;
// the view decides what to repaint. The font, colours and gaps come from
// the options and set the layout's sizes.

#include "model/cells.h"
#include "tracker_editing/range_basics.h"
#include "ui/tracker/tracker_layout.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QSize>

#include <cstdint>

class QPainter;
class QRect;

namespace sx {
class Block;
}

namespace sx::ui {

// What one paint of the viewport shows.
struct TrackerFrame {
    const Block* block = nullptr; // null: nothing but the ground
    int topLine = 0;              // the block line in the first row
    int tracksX = 0;              // the viewport x of the first track's left edge
    QSize viewport;
    int page = 0; // the command page shown
    int cursorLine = 0;
    int cursorTrack = 0;
    int cursorColumn = 0;
    const Selection* selection = nullptr;
    int linesPerBeat = 0;        // beat lines shaded, bars (4 beats) more; 0: none
    std::uint64_t tracksOff = 0; // bit t: track t switched off (drawn dimmed)
    int playLine = -1;           // the line playing in this block, or -1
};

class TrackerPainter {
public:
    // `layout` is the view's; loadAppearance() sets its sizes.
    explicit TrackerPainter(TrackerLayout& layout) : layout_(layout) {}

    // Reads the tracker's font, colours and gaps from the options.
    void loadAppearance();
    // Paints `area` of the viewport.
    void paint(QPainter& painter, const QRect& area, const TrackerFrame& frame);
    // Forgets the cached images (they are made again as needed).
    void dropCache() {
        cellCache_.clear();
        fieldCache_.clear();
        pageCache_.clear();
    }

private:
    // The ground of a line: plain, a beat's or a bar's.
    enum Shade : int { Plain = 0, Beat = 1, Bar = 2 };
    // Cells are drawn on their line's ground (a beat's and a bar's lines
    // shaded), so that a full redraw is copies of opaque images and nothing
    // is blended over them.
    [[nodiscard]] const QImage& cellImage(const NoteCell& note, const CommandCell& command,
                                          int part, Shade shade);
    [[nodiscard]] const QImage& fieldImage(TrackerLayout::Field field, int value, bool selected,
                                           Shade shade);
    // A further command page's part of a cell (pages side by side).
    [[nodiscard]] const QImage& pageImage(const CommandCell& command, bool selected, Shade shade);
    // A line-high image of `width` at the cache's pixel ratio, filled.
    [[nodiscard]] QImage lineImage(int width, const QColor& fill) const;
    [[nodiscard]] static Shade shadeOf(int line, int linesPerBeat);
    [[nodiscard]] const QColor& ground(Shade shade) const;
    [[nodiscard]] const QColor& selectionGround(Shade shade) const;

    TrackerLayout& layout_;
    QFont font_;
    int ascent_ = 12;
    struct Palette {
        QColor background, note, instrument, command, level1, level2, selection, outside,
            lineNumber, cursorLine, beat, bar, selectionBeat, selectionBar, dimmed, playLine;
    } colours_;
    qreal cachedRatio_ = 0;
    QHash<quint64, QImage> cellCache_;  // whole cells, drawn by the paint
    QHash<quint32, QImage> fieldCache_; // their fields, which new cells are made of
    QHash<quint32, QImage> pageCache_;  // further pages' command parts
};

} // namespace sx::ui
