#pragma once
// Where a window or dialog reappears. The places and sizes in the options
// file are hints, never trusted: anyone can write any number there, and the
// screens may have changed since. A stored place is combined with the
// window's own default in 64-bit arithmetic and then kept on the screens
// that exist: at most their available size, and at least partly visible with
// its top edge on a screen, so that it can always be grabbed; a window that
// is not is brought back whole.

#include "app/options/position_tables.h"

#include <cstdint>
#include <optional>
#include <span>

namespace sx {

// A rectangle on the desktop, in pixels.
struct PlaceRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PlaceRect&) const = default;
};

// A place as a position row keeps it: a coordinate that was never set is
// empty; a stored size counts only when both sides are above 1.
struct StoredPlace {
    std::optional<std::int64_t> x;
    std::optional<std::int64_t> y;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Dialogs count their place from the main window's client area.
    bool fromAnchor = false;
};

[[nodiscard]] StoredPlace storedPlace(const DialogPositionEntry& row);
[[nodiscard]] StoredPlace storedPlace(const WindowPositionEntry& row);

struct PlaceRequest {
    StoredPlace stored;
    // The window's place and size before restoring (its default).
    PlaceRect current;
    // The main window: its client area (for places counted from it) and its
    // frame (a window without a stored place is centred over it). Empty for
    // the main window itself.
    std::optional<PlaceRect> anchorClient;
    std::optional<PlaceRect> anchorFrame;
    // False where the window system places windows itself (Wayland): only
    // sizes are taken then.
    bool positionsAllowed = true;
};

// How much of a window stays on a screen at least (or all of a smaller one).
inline constexpr std::int64_t kVisiblePart = 64;

// The stored place over the current one (or centred over the anchor), kept
// on the screens.
[[nodiscard]] PlaceRect restoredPlace(const PlaceRequest& request,
                                      std::span<const PlaceRect> screens);

// `wanted` shrunk to the screen it overlaps most (or the nearest one). It
// stays where it is when kVisiblePart of its width (or all of a narrower
// one) lies on that screen and its top edge is inside the screen, less
// kVisiblePart (or its height); otherwise it is moved wholly onto the
// screen. Any values are taken; with no usable screen a 1920 x 1080 one at
// the origin is assumed.
[[nodiscard]] PlaceRect keepOnScreens(const PlaceRect& wanted, std::span<const PlaceRect> screens);

} // namespace sx
