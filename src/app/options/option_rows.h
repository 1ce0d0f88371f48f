#pragma once
// The rows of every subsystem's options, grouped by owner, in the order in
// which the groups are registered and written to the options file.

#include "app/options/option_entry.h"

#include <span>
#include <string_view>

namespace sx {

struct DefaultGroup {
    std::string_view label;
    std::span<const OptionRowSpec> rows;
};

std::span<const DefaultGroup> defaultOptionGroups();

// Names of the text-valued rows (all carry kOptionKeyByName).
inline constexpr std::string_view kDialogPositionName = "DialogPosition";
inline constexpr std::string_view kWindowPositionName = "WindowPosition";
inline constexpr std::string_view kModuleDirectoryName = "Misc Options: Default Module Directory";
inline constexpr std::string_view kInstrumentDirectoryName =
    "Misc Options: Default Instrument Directory";
inline constexpr std::string_view kTrackerFontName = "Display Options: Tracker Font";

} // namespace sx
