#pragma once
// The sample editor's display without its window: which frames are shown
// (first frame and size), how zooming and scrolling move them, and when
// freehand drawing is possible. Every change limits the size to the
// smallest zoom ("Sample Editor: Minimum Zoom", at most the whole sample)
// up to the whole sample, and the first frame to 0 .. length - size.

#include <cstdint>
#include <optional>

namespace sx {

struct DisplayRange {
    std::uint32_t first = 0;
    std::uint32_t size = 0; // frames shown; 0 only for an empty sample

    [[nodiscard]] std::uint32_t last() const { return size == 0 ? first : first + size - 1; }
    bool operator==(const DisplayRange&) const = default;
};

// What the display works within.
struct DisplayLimits {
    std::uint32_t length = 0;      // the sample's frames
    std::uint32_t minimumSize = 2; // "Sample Editor: Minimum Zoom"
};

// The range brought inside the limits (computed in 64 bits, so that any
// first frame and size may be asked for).
[[nodiscard]] DisplayRange limitDisplay(std::int64_t first, std::int64_t size,
                                        const DisplayLimits& limits);
[[nodiscard]] DisplayRange wholeSample(const DisplayLimits& limits);

// Zoom In: half the size around the same centre; Zoom Out: twice the size.
[[nodiscard]] DisplayRange zoomIn(const DisplayRange& shown, const DisplayLimits& limits);
[[nodiscard]] DisplayRange zoomOut(const DisplayRange& shown, const DisplayLimits& limits);
// The same zooms centred on `centre` (the selection, when "Center Zoom
// Slide on Range" is on).
[[nodiscard]] DisplayRange zoomCentred(const DisplayRange& shown, double centre, double factor,
                                       const DisplayLimits& limits);
// Zooming by `factor` (below 1 zooms in) so that the frame at `anchor`
// stays where it is on the screen (the mouse wheel with Ctrl).
[[nodiscard]] DisplayRange zoomAround(const DisplayRange& shown, double anchor, double factor,
                                      const DisplayLimits& limits);
// Moves the display by `frames` (negative: towards the start).
[[nodiscard]] DisplayRange scrollBy(const DisplayRange& shown, std::int64_t frames,
                                    const DisplayLimits& limits);
// The display moved just enough to show `frame`.
[[nodiscard]] DisplayRange scrollTo(const DisplayRange& shown, std::uint32_t frame,
                                    const DisplayLimits& limits);

// Freehand drawing needs a frame per pixel column at most.
[[nodiscard]] inline bool freehandPossible(const DisplayRange& shown, int columns) {
    return columns > 0 && shown.size <= static_cast<std::uint32_t>(columns);
}
// Switching freehand drawing on zooms to as many frames as there are
// columns around the display's centre (the display stays when it already
// fits).
[[nodiscard]] DisplayRange freehandDisplay(const DisplayRange& shown, int columns,
                                           const DisplayLimits& limits);

// Where a ruler label of `textWidth` pixels goes for a tick at `tickX` on a
// ruler `width` wide: right of the tick, or left of it where the right has
// no room (the last label), and nowhere (nullopt) where it would come
// closer than `gap` to the end of the label before (`previousEnd`). A label
// is never cut.
[[nodiscard]] std::optional<double> rulerLabelX(double tickX, double textWidth, double width,
                                                double previousEnd, double gap);

} // namespace sx
