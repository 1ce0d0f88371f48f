/*
 * Computes which frames the sample editor shows. Each zoom and scroll works out a wanted first
 * frame and size in 64 bits, and limitDisplay then brings that range within the sample. The
 * functions keep no state: each takes the current range and limits and returns a new range.
 */
#include "sample_editing/sample_display.h"

#include <algorithm>
#include <cmath>

namespace sx {

DisplayRange limitDisplay(std::int64_t first, std::int64_t size, const DisplayLimits& limits) {
    const std::int64_t length = limits.length;
    if (length == 0) return {};
    // A minimum size of 0 counts as 1, and one larger than the sample is cut to the sample's
    // length.
    const std::int64_t smallest = std::clamp<std::int64_t>(limits.minimumSize, 1, length);
    size = std::clamp(size, smallest, length);
    // The size is limited first, so first can only run up to length - size. For example, length
    // 100, first -5 and size 500 give first 0 and size 100.
    first = std::clamp<std::int64_t>(first, 0, length - size);
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(size)};
}

DisplayRange wholeSample(const DisplayLimits& limits) {
    return limitDisplay(0, limits.length, limits);
}

DisplayRange zoomIn(const DisplayRange& shown, const DisplayLimits& limits) {
    // Moving the start by a quarter keeps the centre: first 100 and size 400 become first 200 and
    // size 200.
    return limitDisplay(std::int64_t{shown.first} + shown.size / 4, shown.size / 2, limits);
}

DisplayRange zoomOut(const DisplayRange& shown, const DisplayLimits& limits) {
    return limitDisplay(std::int64_t{shown.first} - shown.size / 2, std::int64_t{shown.size} * 2,
                        limits);
}

DisplayRange zoomCentred(const DisplayRange& shown, double centre, double factor,
                         const DisplayLimits& limits) {
    const auto size = static_cast<std::int64_t>(std::llround(shown.size * factor));
    const auto first = static_cast<std::int64_t>(std::llround(centre - size / 2.0));
    return limitDisplay(first, size, limits);
}

DisplayRange zoomAround(const DisplayRange& shown, double anchor, double factor,
                        const DisplayLimits& limits) {
    if (shown.size == 0) return wholeSample(limits);
    // Where the anchor lies across the display, 0..1; it stays there.
    const double fraction = std::clamp((anchor - shown.first) / shown.size, 0.0, 1.0);
    // The size is limited before the start is placed, so the anchor's fraction applies to the size
    // actually shown. For example, frames 0..999 with anchor 250 and factor 0.5 give size 500 and
    // first 125.
    const DisplayRange sized =
        limitDisplay(0, static_cast<std::int64_t>(std::llround(shown.size * factor)), limits);
    const auto first = static_cast<std::int64_t>(std::llround(anchor - fraction * sized.size));
    return limitDisplay(first, sized.size, limits);
}

DisplayRange scrollBy(const DisplayRange& shown, std::int64_t frames, const DisplayLimits& limits) {
    return limitDisplay(std::int64_t{shown.first} + frames, shown.size, limits);
}

DisplayRange scrollTo(const DisplayRange& shown, std::uint32_t frame, const DisplayLimits& limits) {
    // A frame before the display becomes its first frame, and one after the display becomes its
    // last.
    if (frame < shown.first) return limitDisplay(frame, shown.size, limits);
    if (shown.size > 0 && frame > shown.last())
        return limitDisplay(std::int64_t{frame} - shown.size + 1, shown.size, limits);
    return limitDisplay(shown.first, shown.size, limits);
}

DisplayRange freehandDisplay(const DisplayRange& shown, int columns, const DisplayLimits& limits) {
    if (columns <= 0 || freehandPossible(shown, columns))
        return limitDisplay(shown.first, shown.size, limits);
    const std::int64_t centre = std::int64_t{shown.first} + shown.size / 2;
    return limitDisplay(centre - columns / 2, columns, limits);
}

std::optional<double> rulerLabelX(double tickX, double textWidth, double width, double previousEnd,
                                  double gap) {
    constexpr double kFromTick = 3;
    // The label starts 3 pixels right of the tick, or ends 3 pixels left of it when it would
    // overrun the ruler.
    const double x =
        tickX + kFromTick + textWidth <= width ? tickX + kFromTick : tickX - kFromTick - textWidth;
    if (x < 0 || x < previousEnd + gap) return std::nullopt;
    return x;
}

} // namespace sx
