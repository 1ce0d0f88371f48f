// Reads arbitrary bytes as an options file and restores every window and
// dialog place it holds onto the screens named in its "#screen X,Y,W,H"
// lines (comments to the options reader; a 1920 x 1080 screen when there
// are none), as the desktop program does when a window first shows. Every
// place must come out within a screen's size, at least partly on it, in
// 32-bit values, with no overflow on the way (the sanitizers watch).
// tests/ui replays the same seeds through the Qt windows themselves.

#include "app/errors.h"
#include "app/options/options.h"
#include "app/options/options_file.h"
#include "shell/window_place.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace {

using sx::PlaceRect;

constexpr std::string_view kScreenLine = "#screen ";
constexpr std::size_t kMostScreens = 8;

// The "#screen" lines; malformed ones are skipped.
std::vector<PlaceRect> screensOf(std::string_view text) {
    std::vector<PlaceRect> screens;
    while (!text.empty() && screens.size() < kMostScreens) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.starts_with(kScreenLine)) continue;
        line.remove_prefix(kScreenLine.size());
        std::int32_t values[4] = {};
        const char* at = line.data();
        const char* stop = line.data() + line.size();
        bool good = true;
        for (int i = 0; i < 4 && good; ++i) {
            if (i > 0) good = at < stop && *at++ == ',';
            const auto [next, error] = std::from_chars(at, stop, values[i]);
            good = good && error == std::errc{};
            at = next;
        }
        if (good) screens.push_back({values[0], values[1], values[2], values[3]});
    }
    return screens;
}

bool fits32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// The screens the place must respect: the usable ones, or the assumed one.
void check(const PlaceRect& place, const std::vector<PlaceRect>& screens) {
    if (place.width < 1 || place.height < 1) std::abort();
    std::vector<PlaceRect> usable;
    for (const PlaceRect& s : screens)
        if (s.width > 0 && s.height > 0) usable.push_back(s);
    if (usable.empty()) usable.push_back({0, 0, 1920, 1080});
    for (const PlaceRect& s : usable) {
        const std::int64_t across =
            std::min(s.x + s.width, place.x + place.width) - std::max(s.x, place.x);
        const bool onIt = place.width <= s.width && place.height <= s.height &&
                          across >= std::min(sx::kVisiblePart, place.width) && place.y >= s.y &&
                          place.y + std::min(sx::kVisiblePart, place.height) <= s.y + s.height;
        // Screens in 32 bits whose ends do too give a place in 32 bits.
        const bool small = fits32(s.x + s.width) && fits32(s.y + s.height) && fits32(s.x - s.width);
        if (onIt) {
            if (small && !(fits32(place.x) && fits32(place.y) && fits32(place.x + place.width) &&
                           fits32(place.y + place.height)))
                std::abort();
            return;
        }
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    sx::Options table;
    sx::MemoryByteSource source(input);
    try {
        sx::readOptionsStream(table, source, "fuzz.cfg");
    } catch (const sx::SX_Error&) {
        // Rows read before the missing header was noticed stay set.
    }
    const std::vector<PlaceRect> screens = screensOf(input);

    for (const bool positionsAllowed : {true, false}) {
        // The main window first, from its default place; then every other
        // window and every dialog over it.
        sx::PlaceRequest main;
        main.stored =
            sx::storedPlace(*table.windowPositions().findByNumber(sx::WindowPositionTable::kMain));
        main.current = {20, 20, 630, 400};
        main.positionsAllowed = positionsAllowed;
        const PlaceRect mainFrame = sx::restoredPlace(main, screens);
        check(mainFrame, screens);
        const PlaceRect mainClient{mainFrame.x, mainFrame.y + 30, mainFrame.width,
                                   std::max<std::int64_t>(mainFrame.height - 30, 1)};

        for (const sx::WindowPositionEntry& row : table.windowPositions().rows()) {
            if (row.number == sx::WindowPositionTable::kMain) continue;
            sx::PlaceRequest request{
                sx::storedPlace(row), {0, 0, 500, 400}, mainClient, mainFrame, positionsAllowed};
            check(sx::restoredPlace(request, screens), screens);
        }
        for (const sx::DialogPositionEntry& row : table.dialogPositions().rows()) {
            sx::PlaceRequest request{
                sx::storedPlace(row), {0, 0, 300, 200}, mainClient, mainFrame, positionsAllowed};
            check(sx::restoredPlace(request, screens), screens);
        }
    }
    return 0;
}
