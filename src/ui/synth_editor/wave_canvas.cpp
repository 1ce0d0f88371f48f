/*
 * A widget that paints one waveform pane and turns left-button drags into drawing signals.
 * showWave keeps a copy of the waveform, the clamped selection and the focus flag, then schedules
 * a repaint. paintEvent draws, in device pixels, a frame, shading for unplayed bytes and the
 * selection, guide and zero lines, and a bar with a dot for each byte. Press, move and release
 * keep anchor_ and current_ and, by mode_, emit pixelDrawn, rangeSelected or lineDrawn. Line mode
 * only previews its line while dragging and emits it on release.
 */
#include "ui/synth_editor/wave_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace sx::ui {

namespace {

// The preferred height: 256 pixels plus a kWavePaneFrame border at the top and at the bottom.
constexpr int kTallest = 256 + 2 * kWavePaneFrame;
// Guide lines at half the range up and down.
constexpr int kGuideValue = 64;

// Mixes each channel in integer steps. For example, red 255 blended 8% toward 0 gives 255 +
// (-255*8/100) = 255 - 20 = 235. The result is opaque.
QColor blend(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

} // namespace

WaveCanvas::WaveCanvas(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The pane gets focus on a click, but not through Tab.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

QSize WaveCanvas::sizeHint() const {
    return {kMinWavePaneWidth, kTallest};
}

QSize WaveCanvas::minimumSizeHint() const {
    return {kMinWavePaneWidth, kMinWavePaneHeight};
}

void WaveCanvas::showWave(const Waveform* wave, ByteRange selection, bool focused,
                          const QString& emptyText) {
    // Keeps its own copy, so later changes to the caller's waveform show only at the next
    // showWave. A null waveform makes the pane show emptyText instead.
    wave_ = wave != nullptr ? std::optional<Waveform>(*wave) : std::nullopt;
    selection_ = clampByteRange(selection);
    focused_ = focused;
    emptyText_ = emptyText;
    update();
}

WavePaneLayout WaveCanvas::paneLayout() const {
    return WavePaneLayout::centredIn(width(), height());
}

WaveCanvas::Point WaveCanvas::pointAt(QPointF position) const {
    const WavePaneLayout layout = paneLayout();
    // The byte is clamped to a real column, so a drag past either side still hits the first or
    // last byte.
    return {std::clamp(layout.byteAt(position.x()), 0, kWavePaneColumns - 1),
            layout.valueAt(position.y())};
}

void WaveCanvas::paintEvent(QPaintEvent* /*event*/) {
    const WavePaneLayout layout = paneLayout();
    const double ratio = devicePixelRatioF();
    const QPalette& colours = palette();
    QPainter painter(this);
    // Everything below is in device pixels: whole pixels, no blur.
    painter.setTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));

    // The device pixels from a byte's column (or a row) to another's end.
    const auto columns = [&](int first, int last) {
        // Runs from the device pixel of the first column's left edge to the end of the last
        // column's final logical pixel.
        return std::pair(deviceSpan(layout.xOf(first), ratio).begin,
                         deviceSpan(layout.xOf(last) + layout.columnWidth - 1, ratio).end);
    };
    const auto rows = [&](int first, int last) {
        return std::pair(deviceSpan(layout.yOf(first), ratio).begin,
                         deviceSpan(layout.yOf(last) + layout.rowHeight - 1, ratio).end);
    };
    // Pairs are half-open (begin, end), so the width is end minus begin.
    const auto fill = [&](std::pair<int, int> x, std::pair<int, int> y, const QColor& colour) {
        painter.fillRect(QRect(x.first, y.first, x.second - x.first, y.second - y.first), colour);
    };

    const QColor base = colours.color(QPalette::Base);
    const QColor text = colours.color(QPalette::Text);
    const QColor highlight = colours.color(QPalette::Highlight);
    const std::pair<int, int> allColumns = columns(0, kWavePaneColumns - 1);
    const std::pair<int, int> allRows = rows(0, layout.height - 1);

    // The frame in the pixel to spare: the focused pane's in the highlight
    // colour.
    const int frame = std::max(1, static_cast<int>(std::lround(ratio)));
    const QColor frameColour = focused_ ? highlight : colours.color(QPalette::Mid);
    fill({allColumns.first - frame, allColumns.second + frame},
         {allRows.first - frame, allRows.second + frame}, frameColour);
    // Painting base over the larger frame rectangle leaves only the border ring.
    fill(allColumns, allRows, base);

    if (!wave_) {
        // The layout's rectangle is in logical pixels, so the device scaling is dropped before the
        // text is drawn.
        painter.resetTransform();
        painter.setPen(colours.color(QPalette::Disabled, QPalette::Text));
        const QRect area(layout.left, layout.top, layout.width(), layout.pixelHeight());
        painter.drawText(area.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         emptyText_);
        return;
    }

    const int played = static_cast<int>(wave_->bytes());
    if (played < kWavePaneColumns)
        fill(columns(played, kWavePaneColumns - 1), allRows, blend(base, text, 8));
    // When start equals end there is a cursor, not a selection. It is drawn later, and only on the
    // focused pane.
    const bool cursorOnly = selection_.start == selection_.end;
    if (!cursorOnly) {
        QColor selected = highlight;
        selected.setAlpha(110);
        // Alpha 110 of 255 keeps the bars, which are drawn after it, visible through the
        // selection.
        fill(columns(selection_.start, selection_.end), allRows, selected);
    }

    const QColor guide = blend(base, text, 12);
    for (const int value : {kGuideValue, -kGuideValue})
        fill(allColumns, rows(layout.rowOf(value), layout.rowOf(value)), guide);
    const int zeroRow = layout.rowOf(0);
    fill(allColumns, rows(zeroRow, zeroRow), blend(base, text, 35));

    // Each byte: a bar from the zero line, its value as a dot on top.
    const QColor bar = blend(base, text, 24);
    const QColor strong = blend(base, text, 90);
    const QColor faintBar = blend(base, text, 14);
    const QColor faint = blend(base, text, 40);
    // Height 256 gives 256/128 = 2 rows.
    const int dot = std::max(1, layout.height / 128); // two rows on the tallest pane
    for (int i = 0; i < kWavePaneColumns; ++i) {
        const int row = layout.rowOf(wave_->data[static_cast<std::size_t>(i)]);
        const bool isPlayed = i < played;
        // The bar runs between the value's row and the zero row, for values above or below zero.
        fill(columns(i, i), rows(std::min(row, zeroRow), std::max(row, zeroRow)),
             isPlayed ? bar : faintBar);
        // Keeps the whole dot inside the pane. For example, row 0 with dot 2 gives -1, which is
        // clamped to 0.
        const int dotTop = std::clamp(row - dot / 2, 0, layout.height - dot);
        fill(columns(i, i), rows(dotTop, dotTop + dot - 1), isPlayed ? strong : faint);
    }

    if (cursorOnly && focused_)
        fill(columns(selection_.start, selection_.start), allRows, highlight);

    if (dragging_ && mode_ == DrawMode::Line) {
        // The line that the release will draw.
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(highlight, 1.5));
        // Centres each end in its cell, using logical coordinates.
        const auto at = [&](Point p) {
            return QPointF(layout.xOf(p.byte) + layout.columnWidth / 2.0,
                           layout.yOf(layout.rowOf(p.value)) + layout.rowHeight / 2.0);
        };
        painter.drawLine(at(anchor_), at(current_));
    }
}

void WaveCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit pressed();
    dragging_ = true;
    anchor_ = current_ = pointAt(event->position());
    switch (mode_) {
    case DrawMode::Pixel:
        // true marks the first byte of a stroke; moves send false.
        emit pixelDrawn(anchor_.byte, anchor_.value, true);
        break;
    case DrawMode::Line:
        update();
        break;
    case DrawMode::Range:
        // A range starts as the single byte under the press.
        emit rangeSelected(anchor_.byte, anchor_.byte);
        break;
    }
}

void WaveCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const Point point = pointAt(event->position());
    // current_ follows every move, but signals go out only when the cell changes, so one cell is
    // not redrawn for each mouse pixel.
    const bool moved = point.byte != current_.byte || point.value != current_.value;
    current_ = point;
    if (!moved) return;
    switch (mode_) {
    case DrawMode::Pixel:
        emit pixelDrawn(point.byte, point.value, false);
        break;
    case DrawMode::Line:
        update();
        break;
    case DrawMode::Range:
        // The anchor comes first, so a leftward drag gives an end before the start.
        emit rangeSelected(anchor_.byte, point.byte);
        break;
    }
}

void WaveCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Taken from the release itself, so a line is drawn even when no move event came.
    current_ = pointAt(event->position());
    dragging_ = false;
    if (mode_ == DrawMode::Line)
        emit lineDrawn(anchor_.byte, anchor_.value, current_.byte, current_.value);
    // Repainting removes the preview line.
    update();
}

} // namespace sx::ui
