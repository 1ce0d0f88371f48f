/*
 * Holds the limits each tracker format sets on layouts and writers, together with the name and the
 * lowercase word each format goes by.
 */
#include "files/export/tracker_format.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sx {

TrackerLimits trackerLimits(TrackerFormat format) {
    switch (format) {
    // The fields in order are rows, minimum rows, channels, orders, patterns and instruments.
    case TrackerFormat::Mod:
        // 64-line patterns; up to 32 channels with the "xxCH" tags; order
        // bytes of 128 entries.
        return {64, 64, 32, 128, 128, 31};
    case TrackerFormat::Xm:
        // XM pads no pattern, since minRows is 1.
        return {256, 1, 32, 256, 256, 128};
    // maxPatterns of 200 keeps pattern numbers below the order values IT uses as markers.
    case TrackerFormat::It:
        // Impulse Tracker's patterns have 32..200 rows; orders 200 and up
        // are markers.
        return {200, 32, 64, 255, 200, 99};
    }
    // A value outside the enum gets the struct's defaults.
    return {};
}

std::string_view trackerFormatName(TrackerFormat format) {
    switch (format) {
    case TrackerFormat::Mod:
        return "MOD";
    case TrackerFormat::Xm:
        return "XM";
    case TrackerFormat::It:
        return "IT";
    }
    return "";
}

std::string_view trackerFormatWord(TrackerFormat format) {
    switch (format) {
    case TrackerFormat::Mod:
        return "mod";
    case TrackerFormat::Xm:
        return "xm";
    case TrackerFormat::It:
        return "it";
    }
    return "";
}

std::optional<TrackerFormat> trackerFormatOfWord(std::string_view word) {
    // A lowercased copy is compared, with each char cast through unsigned char for tolower. "Xm"
    // gives Xm, and "mod2" gives none.
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const TrackerFormat format : {TrackerFormat::Mod, TrackerFormat::Xm, TrackerFormat::It})
        if (lower == trackerFormatWord(format)) return format;
    return std::nullopt;
}

} // namespace sx
