#pragma once
// The tracker formats a module can be written in, and what each allows.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sx {

enum class TrackerFormat { Mod, Xm, It };

struct TrackerLimits {
    int maxRows = 64;     // rows of a pattern
    int minRows = 64;     // a shorter block is padded to this with a break
    int maxChannels = 32; // tracks beyond are dropped
    int maxOrders = 128;
    int maxPatterns = 128;
    int maxInstruments = 31;
};

[[nodiscard]] TrackerLimits trackerLimits(TrackerFormat format);
// "MOD", "XM", "IT".
[[nodiscard]] std::string_view trackerFormatName(TrackerFormat format);
// "mod", "xm", "it": the extension and the word the command line takes.
[[nodiscard]] std::string_view trackerFormatWord(TrackerFormat format);
// The format a word names ("mod", "xm", "it", any case); none for others.
[[nodiscard]] std::optional<TrackerFormat> trackerFormatOfWord(std::string_view word);

} // namespace sx
