#pragma once
// Writing a module's current song as a MOD, XM or IT file, each the inverse
// of its importer: blocks become patterns, the played sequence the order
// list, instrument slots the format's instruments and samples, our commands
// its effects. What the format cannot hold is reported, one entry per loss.
// Synthsounds and hybrids are not rendered here (that needs the player):
// the programs convert them into samples first (player/module_export.h)
// and hand the writer the result.

#include "files/export/export_report.h"
#include "files/export/tracker_format.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

class Module;

struct TrackerFile {
    std::vector<std::uint8_t> bytes;
    ExportReport report;
};

// The file image of the module's current song; other songs are reported.
[[nodiscard]] TrackerFile writeTrackerModule(const Module& module, TrackerFormat format);

// Writes a file image through the file layer (a temporary file renamed
// over the target once complete). Throws the file layer's errors, or
// SX_Error_Cancel when the user refuses to replace a file.
void saveTrackerFile(std::span<const std::uint8_t> bytes, std::string_view path,
                     bool skipOverwriteCheck = false);

} // namespace sx
