#include "shell/window_place.h"

#include <algorithm>

namespace sx {

namespace {

// Every value is brought within ±2^40 before any sum: far beyond any
// desktop, and no sum or product of two such values overflows 64 bits.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;
constexpr PlaceRect kAssumedScreen{0, 0, 1920, 1080};

std::int64_t bounded(std::int64_t value) {
    return std::clamp(value, -kLimit, kLimit);
}

PlaceRect bounded(const PlaceRect& rect) {
    return {bounded(rect.x), bounded(rect.y), std::clamp<std::int64_t>(rect.width, 0, kLimit),
            std::clamp<std::int64_t>(rect.height, 0, kLimit)};
}

// The length of the overlap of [a, a + aLength) and [b, b + bLength).
std::int64_t overlap(std::int64_t a, std::int64_t aLength, std::int64_t b, std::int64_t bLength) {
    return std::max<std::int64_t>(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

// The gap between the two spans, 0 when they touch or overlap.
std::int64_t gap(std::int64_t a, std::int64_t aLength, std::int64_t b, std::int64_t bLength) {
    if (a + aLength < b) return b - (a + aLength);
    if (b + bLength < a) return a - (b + bLength);
    return 0;
}

// The screen `wanted` overlaps most; without any overlap, the nearest.
PlaceRect chooseScreen(const PlaceRect& wanted, std::span<const PlaceRect> screens) {
    std::optional<PlaceRect> best;
    std::int64_t bestArea = 0;
    std::int64_t bestGap = 0;
    for (const PlaceRect& each : screens) {
        const PlaceRect screen = bounded(each);
        if (screen.width <= 0 || screen.height <= 0) continue;
        // At most 2^41 × 2^41: no overflow.
        const std::int64_t area = overlap(wanted.x, wanted.width, screen.x, screen.width) *
                                  overlap(wanted.y, wanted.height, screen.y, screen.height);
        const std::int64_t distance = gap(wanted.x, wanted.width, screen.x, screen.width) +
                                      gap(wanted.y, wanted.height, screen.y, screen.height);
        const bool better =
            !best || area > bestArea || (bestArea == 0 && area == 0 && distance < bestGap);
        if (better) {
            best = screen;
            bestArea = area;
            bestGap = distance;
        }
    }
    return best.value_or(kAssumedScreen);
}

} // namespace

StoredPlace storedPlace(const DialogPositionEntry& row) {
    StoredPlace place;
    if (row.placed()) {
        place.x = row.x;
        place.y = row.y;
    }
    place.width = row.width;
    place.height = row.height;
    place.fromAnchor = true;
    return place;
}

StoredPlace storedPlace(const WindowPositionEntry& row) {
    StoredPlace place;
    if (row.x != WindowPositionEntry::kUnset) place.x = row.x;
    if (row.y != WindowPositionEntry::kUnset) place.y = row.y;
    place.width = row.width;
    place.height = row.height;
    return place;
}

PlaceRect keepOnScreens(const PlaceRect& wanted, std::span<const PlaceRect> screens) {
    PlaceRect place = bounded(wanted);
    place.width = std::max<std::int64_t>(place.width, 1);
    place.height = std::max<std::int64_t>(place.height, 1);
    const PlaceRect screen = chooseScreen(place, screens);
    place.width = std::min(place.width, screen.width);
    place.height = std::min(place.height, screen.height);
    // A window that shows enough of itself, its top edge on the screen,
    // stays where the user left it, partly off the screen or not.
    const bool visible = overlap(place.x, place.width, screen.x, screen.width) >=
                             std::min(kVisiblePart, place.width) &&
                         place.y >= screen.y &&
                         place.y <= screen.y + screen.height - std::min(kVisiblePart, place.height);
    if (!visible) {
        // A lost one comes back whole.
        place.x = std::clamp(place.x, screen.x, screen.x + screen.width - place.width);
        place.y = std::clamp(place.y, screen.y, screen.y + screen.height - place.height);
    }
    return place;
}

PlaceRect restoredPlace(const PlaceRequest& request, std::span<const PlaceRect> screens) {
    const StoredPlace& stored = request.stored;
    PlaceRect place = bounded(request.current);
    if (stored.width > 1 && stored.height > 1) {
        place.width = bounded(stored.width);
        place.height = bounded(stored.height);
    }
    const bool hasPlace = request.positionsAllowed && (stored.x || stored.y) &&
                          (!stored.fromAnchor || request.anchorClient);
    if (hasPlace) {
        const PlaceRect origin = stored.fromAnchor ? bounded(*request.anchorClient) : PlaceRect{};
        if (stored.x) place.x = origin.x + bounded(*stored.x);
        if (stored.y) place.y = origin.y + bounded(*stored.y);
    } else if (request.anchorFrame) {
        const PlaceRect over = bounded(*request.anchorFrame);
        place.x = over.x + over.width / 2 - place.width / 2;
        place.y = over.y + over.height / 2 - place.height / 2;
    }
    return keepOnScreens(place, screens);
}

} // namespace sx
