/*
 * Turns a palette into scope colours and draws the two kinds of scope: a waveform painted pixel by
 * pixel into an image kept between refreshes, and a spectrum as bars on a logarithmic frequency
 * axis. ScopeColours::of uses blendColour to derive the frame, grid and dimmed colours from
 * palette colours. TracePainter::paint keeps its image, the ground and zero-line colours it was
 * cleared with, and the rows the last trace covered in each column. A refresh at the same size and
 * colours therefore only restores those pixels before drawing the new trace. paintSpectrum draws
 * straight through the QPainter and keeps no state.
 */
#include "ui/scopes/scope_painting.h"

#include "scopes/scope_trace.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace sx::ui {

// Each channel moves percentOfB percent of the way from a to b, using integer division that
// truncates: a red 0, b red 255 and 22 percent give 0 + 255 * 22 / 100 = 56. The result is built
// from three channels, so it is opaque.
QColor blendColour(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

ScopeColours ScopeColours::of(const QPalette& palette) {
    ScopeColours c;
    c.ground = palette.color(QPalette::Base);
    c.text = palette.color(QPalette::Text);
    // The frame is the ground tinted 22 percent towards the text, and the grid 12 percent, so the
    // frame is the stronger of the two lines in light and dark palettes alike.
    c.frame = blendColour(c.ground, c.text, 22);
    c.grid = blendColour(c.ground, c.text, 12);
    c.trace = palette.color(QPalette::Highlight);
    // A highlight too close to the ground (some themes) would hide the
    // trace: then the text colour draws it.
    const int contrast = std::abs(c.trace.lightness() - c.ground.lightness());
    // Lightness runs 0 to 255; below 60 apart the trace becomes the text colour with 30 percent of
    // the highlight mixed back in, e.g. ground 240 and highlight 200 differ by 40.
    if (contrast < 60) c.trace = blendColour(c.text, c.trace, 30);
    // The ground of a dimmed scope: the base colour moved 70 percent towards the window colour.
    c.offGround = blendColour(c.ground, palette.color(QPalette::Window), 70);
    c.offText = palette.color(QPalette::Disabled, QPalette::Text);
    return c;
}

// Works in device pixels: a 100x50 area at ratio 2 gives a 200x100 image, whose device pixel ratio
// is set back to 2 before drawing so that it covers exactly the logical area.
void TracePainter::paint(QPainter& painter, const QRect& area, std::span<const float> samples,
                         const ScopeColours& colours, bool dimmed, float gain) {
    // An empty area draws nothing and leaves the kept image and drawn_ as they were.
    if (area.width() <= 0 || area.height() <= 0) return;
    // Without a paint device the ratio falls back to 1.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int width = qRound(area.width() * ratio);
    const int height = qRound(area.height() * ratio);
    const QRgb ground = (dimmed ? colours.offGround : colours.ground).rgb();
    const QRgb zero = colours.grid.rgb();
    const QRgb trace = colours.trace.rgb();
    // Row of the zero line; for even heights it lies just above the centre, e.g. height 100 gives
    // 49.
    const int middle = (height - 1) / 2;
    // The whole image is repainted when its size or the ground or zero colour changed, because the
    // wipe below restores only the last trace's pixels, and only with the current colours.
    const bool fresh = image_.size() != QSize(width, height) || ground != ground_ || zero != zero_;
    // A new image is allocated only on a size change; a colour change reuses the buffer.
    if (image_.size() != QSize(width, height)) image_ = QImage(width, height, QImage::Format_RGB32);
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    // Rows are addressed through bytesPerLine, which may exceed width * 4; each pixel is written
    // as one 32-bit QRgb of Format_RGB32.
    const auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + stride * y); };
    if (fresh) {
        for (int y = 0; y < height; ++y)
            std::fill_n(row(y), width, y == middle ? zero : ground);
        // Empty ranges (top 0, bottom -1) make the next call's wipe loop skip every column.
        drawn_.assign(static_cast<std::size_t>(width), Drawn{});
        ground_ = ground;
        zero_ = zero;
    } else {
        // Only the last trace's pixels go back to the ground.
        for (int x = 0; x < width; ++x) {
            // The recorded rows are inside the image, since on this path its size is unchanged.
            const Drawn& was = drawn_[static_cast<std::size_t>(x)];
            for (int y = was.top; y <= was.bottom; ++y)
                row(y)[x] = y == middle ? zero : ground;
            drawn_[static_cast<std::size_t>(x)] = Drawn{};
        }
    }
    // A dimmed scope, no samples or an image of two rows or fewer shows only the ground and zero
    // line; the old trace is already wiped.
    if (!samples.empty() && !dimmed && height > 2) {
        // A margin of a device pixel or two above and below the wave.
        const int margin = std::min(qRound(2 * ratio), (height - 1) / 4);
        // Rows from the middle to full scale, times gain: middle 49, margin 4 and gain 1 give 45,
        // so 1.0 lands on row 4 and -1.0 on row 94.
        const float half = static_cast<float>(middle - margin) * gain;
        const auto rowOf = [&](float value) {
            const int y = middle - static_cast<int>(std::lround(value * half));
            // Clamping keeps a sample that gain has pushed past full scale on the image's first or
            // last row.
            return std::clamp(y, 0, height - 1);
        };
        // columns_ gets one ColumnSpan per device-pixel column before columnsOf fills it; each
        // entry's high and low are read back below.
        columns_.resize(static_cast<std::size_t>(width));
        scopes::columnsOf(samples, columns_);
        for (int x = 0; x < width; ++x) {
            const scopes::ColumnSpan& span = columns_[static_cast<std::size_t>(x)];
            // high gives the upper row and low the lower one; each column is filled as one
            // vertical run, so a steep wave stays joined without smoothing.
            const Drawn now{rowOf(span.high), rowOf(span.low)};
            for (int y = now.top; y <= now.bottom; ++y)
                row(y)[x] = trace;
            // Recording the run lets the next call wipe exactly these pixels.
            drawn_[static_cast<std::size_t>(x)] = now;
        }
    }
    image_.setDevicePixelRatio(ratio);
    painter.drawImage(area.topLeft(), image_);
}

// Needs one edge more than there are bands (band b spans edges[b] to edges[b + 1]); any other
// count, or an empty area, draws nothing. x follows the logarithm: with edges 20 Hz to 20000 Hz,
// 1000 Hz sits at log(50) / log(1000), about 0.566 of the width.
void paintSpectrum(QPainter& painter, const QRect& area,
                   std::span<const scopes::SpectrumMeter::Band> bands,
                   std::span<const double> edges, const ScopeColours& colours) {
    if (area.isEmpty() || bands.empty() || edges.size() != bands.size() + 1) return;
    const double low = std::log(edges.front());
    const double span = std::log(edges.back()) - low;
    const auto xOf = [&](double hz) {
        return area.left() + static_cast<int>(std::lround((std::log(hz) - low) / span *
                                                          static_cast<double>(area.width())));
    };
    const auto yOf = [&](float db) {
        // Linear in dB from the floor at the bottom to 0 dB at the top, clamped to both; half the
        // floor's level lands half way up.
        const double fraction =
            std::clamp(1.0 - static_cast<double>(db) / scopes::Spectrum::kFloorDb, 0.0, 1.0);
        // Fraction 1 gives area.top(), and fraction 0 one row past the bottom, which the bar code
        // below treats as no bar.
        return area.bottom() + 1 - static_cast<int>(std::lround(fraction * area.height()));
    };
    // Decade marks under the bars.
    for (const double hz : {100.0, 1000.0, 10000.0}) {
        // Marks at or beyond either end of the axis are left out.
        if (hz <= edges.front() || hz >= edges.back()) continue;
        painter.fillRect(QRect(xOf(hz), area.top(), 1, area.height()), colours.grid);
    }
    // Level marks every 30 dB.
    for (int db = -30; db > scopes::Spectrum::kFloorDb; db -= 30)
        painter.fillRect(QRect(area.left(), yOf(static_cast<float>(db)), area.width(), 1),
                         colours.grid);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const int x0 = xOf(edges[b]);
        // Each bar ends a pixel short of the next band's start, but it is never narrower than one
        // pixel.
        const int x1 = std::max(x0 + 1, xOf(edges[b + 1]) - 1); // a gap between bars
        const int top = yOf(bands[b].level);
        // A band at the floor has its top one row past the bottom and gets no bar.
        if (top <= area.bottom())
            painter.fillRect(QRect(x0, top, x1 - x0, area.bottom() + 1 - top), colours.trace);
        // A peak at or below the floor has no mark; a mark placed past the bottom is pulled up
        // onto the last row.
        if (bands[b].peak > scopes::Spectrum::kFloorDb) {
            const int y = std::min(yOf(bands[b].peak), area.bottom());
            painter.fillRect(QRect(x0, y, x1 - x0, 1), colours.text);
        }
    }
}

} // namespace sx::ui
