#pragma once
// Where the loader hands tracker modules (MOD, S3M, XM, IT) to their
// importers. Each importer registers itself here; a format without one is
// refused with a file error that names it.

#include "files/format_recognition.h"

#include <functional>
#include <memory>
#include <string_view>

namespace sx {

class Module;
class ModuleFile;
class WarningList;

// What an importer gets: the open file (position 0), what recognition
// found, and the list its warnings go to. It returns the new module.
struct ImportRequest {
    ModuleFile& file;
    Recognition recognition;
    WarningList& warnings;
};

using ModuleImporter = std::function<std::unique_ptr<Module>(ImportRequest& request)>;

// Installs (or, with an empty function, removes) the importer of a format.
void registerImporter(ModuleKind kind, ModuleImporter importer);
// The importer of a format, or null when none is registered.
[[nodiscard]] const ModuleImporter* findImporter(ModuleKind kind);
// "MOD", "S3M", "XM", "IT".
[[nodiscard]] std::string_view moduleKindName(ModuleKind kind);

} // namespace sx
