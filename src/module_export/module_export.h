#pragma once
// Exporting a module to MOD, XM or IT as both programs do it: the current
// song's synthsounds and hybrids are recorded into samples (on a copy; the
// module is not changed), then the writer makes the file image and the
// report of what the format does not hold. The report comes before the
// file is written, so that a program can ask whether to go on.

#include "files/export/tracker_writer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sx {

class Module;

struct ModuleExport {
    TrackerFile file; // the image and the report of its losses
};

// Everything up to the file image. Recording synthsounds takes a moment
// each; `cancelled` is asked between them (a true answer throws
// SX_Error_Cancel).
[[nodiscard]] ModuleExport prepareModuleExport(const Module& module, TrackerFormat format,
                                               const std::function<bool()>& cancelled = {});

// A module whose synthsounds and hybrids, as far as the current song plays
// them, are recorded samples; each one recorded is reported.
[[nodiscard]] std::unique_ptr<Module>
withSynthsRecorded(const Module& module, TrackerFormat format, ExportReport& report,
                   const std::function<bool()>& cancelled = {});

} // namespace sx
