/*
 * Draws a sample as one or two channel lanes under a ruler and turns mouse and wheel input into
 * requests. The owner pushes state in through setters: sample and summary, display range,
 * selection, loop, play position and style, each repainting. Drags move between the None, Select,
 * Ruler, loop-marker and Stroke states, and results go back through callbacks such as onSelect,
 * onDisplay, onLoopMarker and onStroke rather than being applied here. Lanes are rendered a device
 * pixel at a time into cached images when there is at least one frame per column, and as
 * antialiased points and lines otherwise. A freehand stroke edits a clone of the sample, which is
 * drawn instead of the original until release.
 */
#include "ui/sample_editor/waveform_view.h"

#include "model/sample_data.h"
#include "sample_editing/sample_edits.h"
#include "sample_editing/waveform_summary.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace sx::ui {

namespace {

constexpr int kLaneGap = 8;          // between the lanes: a click there selects both channels
constexpr int kMarkerReach = 5;      // pixels either side of a loop marker that grab it
constexpr int kMinLabelSpacing = 70; // pixels between ruler labels, at least
constexpr int kLabelGap = 6;         // pixels between two ruler labels' texts
constexpr double kWheelZoomIn = 0.8; // display size per wheel notch with Ctrl
// The angle delta of one standard wheel notch.
constexpr int kWheelNotch = 120;

// Linear interpolation of the RGB channels: t = 0 gives a, t = 1 gives b, and the result is
// opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

bool darkPalette(const QPalette& palette) {
    return palette.color(QPalette::Base).lightnessF() < 0.5;
}

// A ruler step of 1, 2 or 5 times a power of ten, at least `minimum`.
double niceStep(double minimum, double smallest) {
    minimum = std::max(minimum, smallest);
    const double power = std::pow(10.0, std::floor(std::log10(minimum)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (power * factor >= minimum) return std::max(power * factor, smallest);
    return power * 10;
}

} // namespace

// Built afresh at each paint from the palette, so theme changes show at the next repaint.
struct WaveformView::Colours {
    QColor base, ruler, rulerText, grid, wave, waveSelected, selection, loop, loopMark, cursor,
        play, label;

    explicit Colours(const QPalette& p) {
        const bool dark = darkPalette(p);
        base = p.color(QPalette::Base);
        ruler = p.color(QPalette::Window);
        rulerText = p.color(QPalette::WindowText);
        grid = mix(base, p.color(QPalette::Text), dark ? 0.22 : 0.16);
        const QColor highlight = p.color(QPalette::Highlight);
        wave =
            dark ? mix(highlight, QColor(Qt::white), 0.35) : mix(highlight, QColor(Qt::black), 0.3);
        selection = highlight;
        // The selection colour keeps its alpha and is later blended over each background rather
        // than painted on top.
        selection.setAlphaF(dark ? 0.38f : 0.28f);
        waveSelected = dark ? QColor(Qt::white) : mix(highlight, QColor(Qt::black), 0.55);
        loopMark = dark ? QColor(0x4c, 0xc3, 0x6a) : QColor(0x1e, 0x8a, 0x3c);
        loop = loopMark;
        loop.setAlphaF(dark ? 0.16f : 0.12f);
        cursor = p.color(QPalette::Text);
        play = dark ? QColor(0xff, 0x6b, 0x4a) : QColor(0xd9, 0x3a, 0x1a);
        label = mix(base, p.color(QPalette::Text), 0.55);
    }
};

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waveform"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Waveform"));
}

WaveformView::~WaveformView() = default;

QSize WaveformView::sizeHint() const {
    return {720, 300};
}

QSize WaveformView::minimumSizeHint() const {
    return {160, rulerHeight() + 60};
}

void WaveformView::setSample(const SampleData* data,
                             std::shared_ptr<const WaveformSummary> summary) {
    // A zero-length sample is treated as no sample, so the drawing and mouse code need not check
    // the length.
    data_ = data != nullptr && data->length() > 0 ? data : nullptr;
    summary_ = std::move(summary);
    // A stroke in progress edits a clone of the previous data, so it is dropped with its drag.
    stroke_.reset();
    if (drag_ == Drag::Stroke) drag_ = Drag::None;
    update();
}

void WaveformView::setDisplay(const DisplayRange& shown) {
    // Equal ranges skip the repaint, as the play position does at each timer tick.
    if (shown == shown_) return;
    shown_ = shown;
    update();
}

void WaveformView::setSelection(const SampleSelection& selection) {
    selection_ = selection;
    update();
}

void WaveformView::setLoop(std::optional<ShownLoop> loop) {
    loop_ = loop;
    update();
}

void WaveformView::setPlayPosition(std::optional<std::uint32_t> frame) {
    if (frame == play_) return;
    play_ = frame;
    update();
}

void WaveformView::setWaveformStyle(WaveformStyle style, int pixelDensity) {
    style_ = style;
    // Pixel density is how many device pixels wide each drawn column is.
    density_ = std::clamp(pixelDensity, 1, 50);
    update();
}

void WaveformView::setRuler(bool seconds, std::uint32_t rate) {
    seconds_ = seconds;
    // A rate of 0 falls back to 22050 so the seconds ruler never divides by zero.
    rate_ = rate > 0 ? rate : 22050;
    update();
}

void WaveformView::setFreehand(bool on) {
    freehand_ = on;
    // The pointer shape is recomputed at the current pointer position, since freehand changes what
    // a press over a lane does.
    updatePointerShape(mapFromGlobal(QCursor::pos()));
}

void WaveformView::setReadOnly(bool on) {
    readOnly_ = on;
    // Going read-only cancels edits in progress; the stroke is discarded without reaching
    // onStroke. A selection drag continues.
    if (on && (drag_ == Drag::Stroke || drag_ == Drag::LoopStart || drag_ == Drag::LoopEnd)) {
        drag_ = Drag::None;
        stroke_.reset();
        update();
    }
}

// ---- Geometry ----------------------------------------------------------------

int WaveformView::rulerHeight() const {
    // The ruler is one line of text plus 8 pixels for its ticks and flags.
    return fontMetrics().height() + 8;
}

QRect WaveformView::waveArea() const {
    return {0, rulerHeight(), width(), std::max(0, height() - rulerHeight())};
}

int WaveformView::lanes() const {
    return data_ != nullptr && data_->stereo() ? 2 : 1;
}

QRect WaveformView::laneRect(int lane) const {
    const QRect area = waveArea();
    if (lanes() == 1) return area;
    // Stereo lanes share the area less the gap; e.g. a 300 pixel area gives two 146 pixel lanes,
    // the second starting 154 pixels down.
    const int each = (area.height() - kLaneGap) / 2;
    return {area.left(), area.top() + lane * (each + kLaneGap), area.width(), each};
}

// Returns -1 in the gap between lanes, where a press selects both channels, and above or below
// them.
int WaveformView::laneAt(int y) const {
    for (int lane = 0; lane < lanes(); ++lane) {
        const QRect rect = laneRect(lane);
        if (y >= rect.top() && y <= rect.bottom()) return lane;
    }
    return -1;
}

// Maps x to a frame by flooring, then clamps to the shown range; e.g. frames 1000..1499 over 250
// pixels put x = 100 at frame 1200.
std::uint32_t WaveformView::frameAt(double x) const {
    const QRect area = waveArea();
    if (shown_.size == 0 || area.width() <= 0) return shown_.first;
    const double frame = shown_.first + std::floor((x - area.left()) * shown_.size / area.width());
    return static_cast<std::uint32_t>(
        std::clamp(frame, static_cast<double>(shown_.first), static_cast<double>(shown_.last())));
}

// The inverse of frameAt, not clamped, so frames outside the display map to x beyond the edges.
double WaveformView::xOf(double frame) const {
    const QRect area = waveArea();
    if (shown_.size == 0) return area.left();
    return area.left() + (frame - shown_.first) * area.width() / shown_.size;
}

const SampleData* WaveformView::shownData() const {
    // While a stroke is drawn, its edited clone is shown instead of the sample.
    return stroke_ ? stroke_.get() : data_;
}

std::optional<WaveformView::Drag> WaveformView::markerAt(double x) const {
    if (!loop_ || data_ == nullptr) return std::nullopt;
    const double start = xOf(loop_->start);
    // The end marker sits just past the loop's last frame, at start + length.
    const double end = xOf(std::uint64_t{loop_->start} + loop_->length);
    // The nearer marker wins when they are close together.
    const double toStart = std::abs(x - start);
    const double toEnd = std::abs(x - end);
    // When both are in reach the nearer one wins, and a tie goes to the end marker, so a loop
    // whose markers coincide can still be widened to the right.
    if (toEnd <= kMarkerReach && toEnd <= toStart) return Drag::LoopEnd;
    if (toStart <= kMarkerReach) return Drag::LoopStart;
    return std::nullopt;
}

std::int16_t WaveformView::valueAt(int lane, int y) const {
    const QRect rect = laneRect(lane);
    const double half = std::max(1.0, rect.height() / 2.0 - 1);
    const double mid = rect.top() + rect.height() / 2.0;
    // The lane's middle is 0 and half the height up is 32767; strokeTo clamps y to the lane before
    // calling this.
    return clampValue(std::lround((mid - y) / half * 32767));
}

// ---- Drawing -----------------------------------------------------------------

void WaveformView::paintEvent(QPaintEvent*) {
    // The widget is marked opaque, so the ruler fill, the gap fill and the lane images together
    // cover every pixel.
    QPainter painter(this);
    const Colours colours(palette());
    // The ruler and the gap between the lanes; the lanes fill themselves.
    painter.fillRect(QRect(0, 0, width(), rulerHeight()), colours.ruler);
    if (lanes() == 2)
        painter.fillRect(QRect(0, laneRect(0).bottom() + 1, width(),
                               laneRect(1).top() - laneRect(0).bottom() - 1),
                         colours.ruler);
    drawRuler(painter, colours);
    for (int lane = 0; lane < lanes(); ++lane)
        drawLane(painter, lane, colours);
    drawMarks(painter, colours);
    // A focus frame is drawn round the wave area only while the view has keyboard focus.
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight));
        focus.setWidth(1);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(waveArea().adjusted(0, 0, -1, -1));
    }
}

void WaveformView::drawRuler(QPainter& painter, const Colours& colours) const {
    const int height = rulerHeight();
    painter.setPen(colours.grid);
    painter.drawLine(0, height - 1, width(), height - 1);
    if (shown_.size == 0 || width() <= 0) return;
    // In seconds mode a ruler unit is rate frames. E.g. 44100 frames over 882 pixels is 50 frames
    // a pixel, so 70 pixels is 3500 frames: step 5000 in frames, or 0.0794 s rounded up to 0.1 s
    // with one decimal at 44100 Hz.
    const double framesPerPixel = static_cast<double>(shown_.size) / width();
    const double unit = seconds_ ? rate_ : 1.0; // frames per ruler unit
    const double step = niceStep(kMinLabelSpacing * framesPerPixel / unit, seconds_ ? 0.0001 : 1.0);
    const int decimals =
        seconds_ ? std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 4) : 0;
    const double firstUnit = std::ceil(shown_.first / unit / step) * step;
    painter.setPen(colours.rulerText);
    const QFontMetrics metrics = fontMetrics();
    // A step whose leading digit is 2 gets quarter ticks, others fifths: step 20 gives minor 5 and
    // step 50 gives 10.
    const double minor = step / (step / std::pow(10.0, std::floor(std::log10(step))) == 2 ? 4 : 5);
    // Minor ticks first, then the labelled ones over them.
    for (double at = std::floor(shown_.first / unit / minor) * minor;
         at * unit <= shown_.first + shown_.size; at += minor) {
        const double x = xOf(at * unit);
        // Ticks left of the widget are skipped; the loop starts at the minor tick at or before the
        // first shown frame.
        if (x < 0) continue;
        painter.setPen(colours.grid);
        painter.drawLine(QPointF(x, height - 4), QPointF(x, height - 1));
    }
    painter.setPen(colours.rulerText);
    // labelsEnd starts a full spacing to the left so the first label is never blocked.
    double labelsEnd = -kMinLabelSpacing; // where the last label drawn ends
    for (double at = firstUnit; at * unit <= shown_.first + shown_.size; at += step) {
        const double x = xOf(at * unit);
        painter.drawLine(QPointF(x, height - 8), QPointF(x, height - 1));
        const QString label = seconds_ ? QStringLiteral("%1 s").arg(at, 0, 'f', decimals)
                                       : QString::number(static_cast<qint64>(std::llround(at)));
        const int textWidth = metrics.horizontalAdvance(label);
        const std::optional<double> textX =
            rulerLabelX(x, textWidth, width(), labelsEnd, kLabelGap);
        // A label that rulerLabelX cannot place, such as one crowding the previous label, is
        // skipped and leaves only its tick.
        if (!textX) continue;
        painter.drawText(QPointF(*textX, metrics.ascent() + 1), label);
        labelsEnd = *textX + textWidth;
    }
}

namespace {

// Composites a translucent colour over an opaque one, e.g. alpha 0.28 keeps 72% of the underlying
// colour.
QRgb blend(QColor under, const QColor& over) {
    const float a = over.alphaF();
    return qRgb(static_cast<int>(under.red() * (1 - a) + over.red() * a),
                static_cast<int>(under.green() * (1 - a) + over.green() * a),
                static_cast<int>(under.blue() * (1 - a) + over.blue() * a));
}

// One device pixel column's look: its background (base, loop, selection)
// and the rows its waveform covers, top and span (span + 1 rows; none when
// top is out of reach).
struct DeviceColumn {
    // The row test elsewhere is the unsigned row - top <= span; with top at 0x7FFFFFFF the
    // difference wraps past any span, so such a column draws no wave.
    std::uint32_t top = 0x7FFFFFFF;
    std::uint32_t span = 0;
    std::uint32_t top2 = 0x7FFFFFFF; // the dots style's second dot
    std::uint32_t span2 = 0;
};

} // namespace

void WaveformView::drawLane(QPainter& painter, int lane, const Colours& colours) const {
    const QRect rect = laneRect(lane);
    const double ratio = painter.device()->devicePixelRatioF();
    const int deviceWidth = static_cast<int>(std::lround(rect.width() * ratio));
    const int deviceHeight = static_cast<int>(std::lround(rect.height() * ratio));
    if (deviceWidth <= 0 || deviceHeight <= 0) return;
    const SampleData* data = shownData();
    // A mono lane shows any selection; a stereo lane only when it lies between the selection's
    // first and last channel.
    const bool selected =
        data_ != nullptr && !selection_.empty() &&
        (lanes() == 1 || (lane >= selection_.firstChannel && lane <= selection_.lastChannel));

    // The backgrounds and wave colours of each device column.
    const auto deviceX = [&](double x) {
        return static_cast<int>(
            std::clamp<double>(std::lround((x - rect.left()) * ratio), 0, deviceWidth));
    };
    int loopFrom = 0, loopTo = 0, selectionFrom = 0, selectionTo = 0;
    if (loop_ && data_ != nullptr) {
        loopFrom = deviceX(xOf(loop_->start));
        loopTo = deviceX(xOf(std::uint64_t{loop_->start} + loop_->length));
    }
    if (selected) {
        selectionFrom = deviceX(xOf(selection_.start));
        // The selection covers end + 1 exclusively and is at least one device column wide, so a
        // selection narrower than a pixel stays visible.
        selectionTo = std::max(deviceX(xOf(std::uint64_t{selection_.end} + 1)), selectionFrom + 1);
    }
    const QRgb base = colours.base.rgb();
    const QRgb inLoop = blend(colours.base, colours.loop);
    const QRgb inSelection = blend(colours.base, colours.selection);
    // Where loop and selection overlap, the selection is blended over the loop colour.
    const QRgb inBoth = blend(QColor(inLoop), colours.selection);
    const QRgb wave = colours.wave.rgb();
    const QRgb waveSelected = colours.waveSelected.rgb();
    std::vector<QRgb> background(static_cast<std::size_t>(deviceWidth));
    std::vector<QRgb> grid(static_cast<std::size_t>(deviceWidth));
    std::vector<QRgb> waveColour(static_cast<std::size_t>(deviceWidth));
    // Colours are worked out once per column, so the per-pixel loop below only looks them up.
    for (int x = 0; x < deviceWidth; ++x) {
        const bool l = x >= loopFrom && x < loopTo;
        const bool s = selected && x >= selectionFrom && x < selectionTo;
        const QRgb under = s ? (l ? inBoth : inSelection) : (l ? inLoop : base);
        background[static_cast<std::size_t>(x)] = under;
        grid[static_cast<std::size_t>(x)] = blend(QColor(under), colours.grid);
        waveColour[static_cast<std::size_t>(x)] = s ? waveSelected : wave;
    }

    const double mid = deviceHeight / 2.0;
    // half leaves a margin of one logical pixel, so full-scale peaks stay inside the lane.
    const double half = std::max(1.0, mid - ratio);
    const auto rowOf = [&](double value) {
        return static_cast<std::int32_t>(std::lround(mid - value / 32768.0 * half));
    };
    // The column path is used when each column, density_ device pixels wide, covers at least one
    // frame; e.g. 1600 device pixels at density 2 make 800 columns, so 500 shown frames take the
    // per-frame path instead.
    const bool columnsPerFrame =
        data != nullptr && shown_.size > 0 &&
        static_cast<double>(shown_.size) / std::max(1, deviceWidth / density_) >= 1.0;

    std::vector<DeviceColumn> columns(static_cast<std::size_t>(deviceWidth));
    if (columnsPerFrame) {
        // More frames than columns: the peaks under each column, from the
        // summaries, drawn straight into the lane's pixels.
        const int columnWidth = density_;
        const int columnCount = std::max(1, deviceWidth / columnWidth);
        const double framesPerColumn = static_cast<double>(shown_.size) / columnCount;
        std::vector<Peak> peaks(static_cast<std::size_t>(columnCount));
        // The summary describes the stored sample, not a stroke's clone, so during a stroke each
        // column's peak is computed exactly from the shown data.
        if (summary_ && !stroke_) {
            summary_->columns(*data, lane, shown_.first, framesPerColumn, peaks);
        } else {
            for (int c = 0; c < columnCount; ++c) {
                const auto first = static_cast<std::uint32_t>(shown_.first + c * framesPerColumn);
                const auto last = static_cast<std::uint32_t>(
                    std::max<double>(first, shown_.first + (c + 1) * framesPerColumn - 1));
                peaks[static_cast<std::size_t>(c)] =
                    WaveformSummary::exact(*data, lane, first, last);
            }
        }
        // Dots are thickness + 1 rows tall, about one logical pixel: ratio 2 gives 2 rows.
        const auto thickness = static_cast<std::uint32_t>(std::max(1.0, std::round(ratio)) - 1);
        const Peak* previous = nullptr;
        for (int c = 0; c < columnCount; ++c) {
            const Peak& peak = peaks[static_cast<std::size_t>(c)];
            DeviceColumn column;
            if (!peak.empty()) {
                std::int32_t low = peak.low, high = peak.high;
                // Filled extends each column to the zero line, so the area between wave and centre
                // is solid.
                if (style_ == WaveformStyle::Filled) {
                    low = std::min<std::int32_t>(low, 0);
                    high = std::max<std::int32_t>(high, 0);
                } else if (style_ == WaveformStyle::Lines && previous != nullptr) {
                    // Join the columns, so that a steep wave stays one line.
                    low = std::min<std::int32_t>(low, previous->high);
                    high = std::max<std::int32_t>(high, previous->low);
                }
                const std::int32_t top = std::max(rowOf(high), 0);
                const std::int32_t bottom = std::min(rowOf(low), deviceHeight - 1);
                // Dots marks only each column's highest and lowest point, each with its own top
                // and span.
                if (style_ == WaveformStyle::Dots) {
                    column.top = static_cast<std::uint32_t>(top);
                    column.span = thickness;
                    column.top2 = static_cast<std::uint32_t>(
                        std::max<std::int32_t>(bottom - static_cast<std::int32_t>(thickness), 0));
                    column.span2 = thickness;
                } else {
                    column.top = static_cast<std::uint32_t>(top);
                    column.span = static_cast<std::uint32_t>(std::max(bottom - top, 0));
                }
            }
            // An empty column breaks the chain, so the next column is not joined across it.
            previous = peak.empty() ? nullptr : &peak;
            // Each column fills density_ device pixels; pixels past the last whole column keep the
            // default, which draws no wave.
            for (int x = c * columnWidth; x < std::min((c + 1) * columnWidth, deviceWidth); ++x)
                columns[static_cast<std::size_t>(x)] = column;
        }
    }

    QImage& canvas = canvas_[static_cast<std::size_t>(lane)];
    // The per-lane image is kept and reallocated only when its size changes; every pixel is
    // rewritten below.
    if (canvas.size() != QSize(deviceWidth, deviceHeight))
        canvas = QImage(deviceWidth, deviceHeight, QImage::Format_RGB32);
    const auto zeroRow = static_cast<int>(std::lround(mid - 0.5));
    const bool dots = style_ == WaveformStyle::Dots;
    for (int y = 0; y < deviceHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        // The zero row uses the grid colours, which are already blended over each column's
        // background.
        const QRgb* under = y == zeroRow ? grid.data() : background.data();
        const auto row = static_cast<std::uint32_t>(y);
        const DeviceColumn* column = columns.data();
        const QRgb* over = waveColour.data();
        if (dots) {
            for (int x = 0; x < deviceWidth; ++x) {
                // The unsigned difference tests both bounds at once: rows above top wrap to huge
                // values and fail the span test.
                const bool on = row - column[x].top <= column[x].span ||
                                row - column[x].top2 <= column[x].span2;
                line[x] = on ? over[x] : under[x];
            }
        } else {
            for (int x = 0; x < deviceWidth; ++x)
                line[x] = row - column[x].top <= column[x].span ? over[x] : under[x];
        }
    }
    // The device-pixel canvas is drawn into the logical lane rectangle, so it lands one to one at
    // the device ratio.
    painter.drawImage(QRectF(rect), canvas);

    if (lanes() == 2) {
        painter.setPen(colours.label);
        painter.drawText(rect.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
                         lane == 0 ? QStringLiteral("L") : QStringLiteral("R"));
    }
    // The rest draws only when frames are sparser than columns, with a lane canvas showing just
    // backgrounds.
    if (data == nullptr || shown_.size == 0 || columnsPerFrame) return;

    // Fewer frames than columns: each frame where it lies, joined by lines.
    const double logicalMid = rect.top() + rect.height() / 2.0;
    const double logicalHalf = std::max(1.0, rect.height() / 2.0 - 1);
    const auto yOf = [&](double value) { return logicalMid - value / 32768.0 * logicalHalf; };
    const double pixelsPerFrame = static_cast<double>(rect.width()) / shown_.size;
    const std::uint32_t first = shown_.first;
    // One frame past the display is included, up to the sample's last frame, so the line runs on
    // to the right edge.
    const std::uint32_t last = std::min(shown_.last() + 1, data->length() - 1);
    painter.save();
    painter.setClipRect(rect);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(last - first + 1));
    for (std::uint32_t frame = first; frame <= last; ++frame)
        points << QPointF(xOf(frame) + pixelsPerFrame / 2, yOf(data->value(frame, lane)));
    QPen pen(colours.wave);
    pen.setWidthF(1.2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Filled draws a stem from the centre line to each frame; Dots draws no line, only the dots
    // below.
    if (style_ == WaveformStyle::Filled) {
        for (const QPointF& point : points)
            painter.drawLine(QPointF(point.x(), logicalMid), point);
    } else if (style_ == WaveformStyle::Lines) {
        painter.drawPolyline(points);
    }
    // The frames themselves, once they are far enough apart to be told apart.
    if (style_ == WaveformStyle::Dots || pixelsPerFrame >= 6) {
        // Dots grow with the zoom, e.g. 12 pixels a frame gives radius 2, within 1.5 to 3.
        const double radius = std::clamp(pixelsPerFrame / 6, 1.5, 3.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.wave);
        for (const QPointF& point : points)
            painter.drawEllipse(point, radius, radius);
    }
    painter.restore();
}

void WaveformView::drawMarks(QPainter& painter, const Colours& colours) const {
    if (data_ == nullptr) return;
    const QRect area = waveArea();
    // The loop markers: lines through the lanes, flags in the ruler.
    if (loop_) {
        // A marker being dragged is drawn where the pointer has taken it, not at the stored loop.
        const std::uint32_t start = drag_ == Drag::LoopStart ? markerFrame_ : loop_->start;
        const std::uint64_t end =
            drag_ == Drag::LoopEnd ? markerFrame_ : std::uint64_t{loop_->start} + loop_->length;
        // Small flags at the foot of the ruler, below its labels.
        const int flag = std::max(6, rulerHeight() / 3);
        const double flagTop = rulerHeight() - flag - 1.0;
        for (const auto& [frame, opensRight] :
             {std::pair<double, bool>{static_cast<double>(start), true},
              std::pair<double, bool>{static_cast<double>(end), false}}) {
            const double x = xOf(frame);
            // Markers more than a flag's width outside the widget are skipped.
            if (x < -flag || x > width() + flag) continue;
            QPen pen(colours.loopMark);
            pen.setWidth(2);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, flagTop), QPointF(x, area.bottom()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours.loopMark);
            // The start flag points right, into the loop, and the end flag points left.
            const double dx = opensRight ? flag : -flag;
            const QPointF triangle[] = {
                {x, flagTop}, {x + dx, flagTop + flag / 2.0}, {x, flagTop + flag}};
            painter.drawPolygon(triangle, 3);
        }
    }
    // The cursor: where a paste goes when nothing is selected.
    if (selection_.empty()) {
        const double x = xOf(selection_.start);
        if (x >= area.left() && x <= area.right()) {
            QPen pen(colours.cursor);
            pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
    }
    // The play line runs through the ruler as well as the lanes.
    if (play_) {
        const double x = xOf(*play_);
        if (x >= area.left() && x <= area.right()) {
            QPen pen(colours.play);
            pen.setWidth(2);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, 0), QPointF(x, area.bottom()));
        }
    }
}

// ---- Mouse -------------------------------------------------------------------

void WaveformView::mousePressEvent(QMouseEvent* event) {
    // Only a left press with a sample starts a drag; other presses go to the base class.
    if (event->button() != Qt::LeftButton || data_ == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    pressAt_ = at.toPoint();
    // Loop markers take precedence over the ruler and the lanes, but only when edits are allowed.
    if (!readOnly_) {
        if (const std::optional<Drag> marker = markerAt(at.x())) {
            drag_ = *marker;
            markerFrame_ = *marker == Drag::LoopStart
                               ? loop_->start
                               : static_cast<std::uint32_t>(loop_->start + loop_->length);
            return;
        }
    }
    // A press on the ruler is only recorded; the release decides whether it was a click.
    if (at.y() < rulerHeight()) {
        drag_ = Drag::Ruler;
        return;
    }
    const int lane = laneAt(pressAt_.y());
    // Freehand edits a clone of the sample, and the first point is drawn at once so a click
    // without moving still changes a frame.
    if (freehand_ && !readOnly_ && lane >= 0) {
        drag_ = Drag::Stroke;
        stroke_ = data_->clone();
        strokeLane_ = lane;
        strokeLast_.reset();
        strokeTo(pressAt_);
        return;
    }
    drag_ = Drag::Select;
    // In stereo a lane selects its own channel; in the gap or in mono both channels are selected.
    if (lanes() == 2 && lane >= 0) {
        dragFirstChannel_ = dragLastChannel_ = lane;
    } else {
        dragFirstChannel_ = kLeftChannel;
        dragLastChannel_ = kRightChannel;
    }
    const std::uint32_t frame = frameAt(at.x());
    // E.g. with 100-200 selected, a Shift+click at 180 keeps 100 and gives 100-180, and one at 120
    // keeps 200 and gives 120-200; the channels stay as selected.
    if ((event->modifiers() & Qt::ShiftModifier) != 0) {
        // Shift+click extends: the end farther from the click stays.
        const std::uint32_t start = selection_.start;
        const std::uint32_t end = selection_.empty() ? start : selection_.end;
        if (frame <= start)
            anchor_ = end;
        else if (frame >= end)
            anchor_ = start;
        else
            anchor_ = frame - start > end - frame ? start : end;
        dragFirstChannel_ = selection_.firstChannel;
        dragLastChannel_ = selection_.lastChannel;
        selectTo(frame);
        return;
    }
    anchor_ = frame;
    selectTo(frame);
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    switch (drag_) {
    case Drag::Select:
        autoscroll(at.x());
        selectTo(frameAt(at.x()));
        break;
    case Drag::LoopStart:
    case Drag::LoopEnd: {
        autoscroll(at.x());
        // The frame is rounded, not floored, because a marker sits between frames; the clamp
        // allows the sample length, the end marker's place after the last frame.
        const double frame = std::round(shown_.first + (at.x() - waveArea().left()) * shown_.size /
                                                           std::max(1, waveArea().width()));
        markerFrame_ = static_cast<std::uint32_t>(
            std::clamp(frame, 0.0, static_cast<double>(data_ != nullptr ? data_->length() : 0)));
        update();
        // Each move reports the dragged frame so the owner can update its readout before the
        // release commits it.
        if (onLoopMarkerMoved) onLoopMarkerMoved(drag_ == Drag::LoopEnd, markerFrame_);
        break;
    }
    case Drag::Stroke:
        strokeTo(at.toPoint());
        break;
    default:
        // Without a drag a move only updates the pointer shape.
        updatePointerShape(at.toPoint());
        break;
    }
    // The readout follows a drag beyond the lanes too (into the ruler, out
    // of the window while the display scrolls).
    const bool dragging = drag_ == Drag::Select || drag_ == Drag::Stroke;
    if (onPointer && data_ != nullptr && (dragging || waveArea().contains(at.toPoint()))) {
        const int lane = laneAt(at.toPoint().y());
        // During a drag the readout stays on the dragged channel even when the pointer leaves its
        // lane.
        onPointer(frameAt(at.x()), dragging
                                       ? (drag_ == Drag::Stroke ? strokeLane_ : dragFirstChannel_)
                                       : (lane < 0 ? kLeftChannel : lane));
    }
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag ended = drag_;
    // drag_ is cleared before the callbacks so they see no drag in progress.
    drag_ = Drag::None;
    switch (ended) {
    case Drag::LoopStart:
    case Drag::LoopEnd:
        update();
        if (onLoopMarker)
            onLoopMarker(ended == Drag::LoopEnd, markerFrame_,
                         (event->modifiers() & Qt::ShiftModifier) != 0);
        break;
    case Drag::Stroke:
        if (stroke_ && onStroke) {
            // The edited clone is handed over to the owner, then the view returns to drawing the
            // stored sample.
            onStroke(std::move(stroke_));
        }
        stroke_.reset();
        update();
        break;
    case Drag::Ruler:
        // Moves under 4 pixels count as a click on the ruler; longer drags do nothing.
        if ((event->position().toPoint() - pressAt_).manhattanLength() < 4 && onRulerClick)
            onRulerClick();
        break;
    default:
        break;
    }
}

void WaveformView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double clicks on the ruler or in freehand mode are not reported.
    if (event->button() != Qt::LeftButton || data_ == nullptr ||
        event->position().y() < rulerHeight() || freehand_) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    drag_ = Drag::None;
    if (onDoubleClick) onDoubleClick(frameAt(event->position().x()));
}

void WaveformView::wheelEvent(QWheelEvent* event) {
    if (data_ == nullptr) return;
    const QPoint delta = event->angleDelta();
    // These limits allow a single-frame display; the owner's onDisplay may limit it further.
    const DisplayLimits limits{data_->length(), 1};
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        const double notches =
            static_cast<double>(delta.y() != 0 ? delta.y() : delta.x()) / kWheelNotch;
        // One notch up gives 0.8 of the display size and one notch down 1.25, anchored on the
        // frame under the pointer so it stays put.
        const double factor = std::pow(kWheelZoomIn, notches);
        const double x = event->position().x();
        const double anchor =
            shown_.first + (x - waveArea().left()) * shown_.size / std::max(1, waveArea().width());
        if (onDisplay) onDisplay(zoomAround(shown_, anchor, factor, limits));
    } else {
        // Either wheel scrolls; down or right moves towards the end.
        const int steps = delta.x() != 0 ? -delta.x() : -delta.y();
        const auto frames = static_cast<std::int64_t>(
            std::llround(static_cast<double>(steps) / kWheelNotch * shown_.size / 10.0));
        if (frames != 0 && onDisplay) onDisplay(scrollBy(shown_, frames, limits));
    }
    event->accept();
}

void WaveformView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A leave clears the readout.
    if (onPointer) onPointer(std::nullopt, 0);
}

void WaveformView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette and font changes alter colours and ruler height, so a repaint follows.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
}

void WaveformView::selectTo(std::uint32_t frame) {
    SampleSelection next;
    next.start = std::min(anchor_, frame);
    next.end = std::max(anchor_, frame);
    next.firstChannel = dragFirstChannel_;
    next.lastChannel = dragLastChannel_;
    // A zero-width selection is a cursor: in mono it keeps the earlier channels, in stereo it
    // takes those of the lane clicked.
    if (next.start == next.end) {
        // A click places the cursor; the channels stay what they were.
        next.firstChannel = selection_.firstChannel;
        next.lastChannel = selection_.lastChannel;
        if (lanes() == 2) {
            next.firstChannel = dragFirstChannel_;
            next.lastChannel = dragLastChannel_;
        }
    }
    selection_ = next;
    update();
    // The owner is told at every step of a drag, not only at release.
    if (onSelect) onSelect(selection_);
}

void WaveformView::strokeTo(const QPoint& at) {
    if (!stroke_) return;
    const QRect lane = laneRect(strokeLane_);
    // The point is clamped into the stroke's lane so dragging beyond it draws at the lane's edge.
    const QPoint clamped(std::clamp(at.x(), lane.left(), lane.right()),
                         std::clamp(at.y(), lane.top(), lane.bottom()));
    const std::uint32_t frame = frameAt(clamped.x());
    const std::int16_t value = valueAt(strokeLane_, clamped.y());
    if (strokeLast_) {
        // A line is drawn from the previous point, so a fast move leaves no gaps between frames.
        drawLine(*stroke_, strokeLane_, frameAt(strokeLast_->x()),
                 valueAt(strokeLane_, strokeLast_->y()), frame, value);
    } else {
        drawLine(*stroke_, strokeLane_, frame, value, frame, value);
    }
    strokeLast_ = clamped;
    update();
}

void WaveformView::autoscroll(double x) {
    const QRect area = waveArea();
    if (!onDisplay || data_ == nullptr || area.width() <= 0) return;
    double beyond = 0;
    if (x < area.left()) beyond = x - area.left();
    if (x > area.right()) beyond = x - area.right();
    if (beyond == 0) return;
    // The distance past the edge sets the speed; e.g. 20 pixels past the right edge with 2000
    // frames over 400 pixels scrolls 100 frames per move event.
    const auto frames =
        static_cast<std::int64_t>(std::llround(beyond * shown_.size / area.width()));
    if (frames != 0) onDisplay(scrollBy(shown_, frames, {data_->length(), 1}));
}

void WaveformView::updatePointerShape(const QPoint& at) {
    // Precedence: a loop marker in reach, then a freehand lane, then the ruler, otherwise the
    // text-beam pointer for selecting.
    if (data_ != nullptr && !readOnly_ && markerAt(at.x()))
        setCursor(Qt::SizeHorCursor);
    else if (freehand_ && !readOnly_ && laneAt(at.y()) >= 0)
        setCursor(Qt::CrossCursor);
    else if (at.y() < rulerHeight())
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::IBeamCursor);
}

} // namespace sx::ui
