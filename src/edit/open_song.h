#pragma once
// "Open Song...": the first song of a module file takes the place of the
// current song, as one undoable step.
//
// The song's notes keep their instrument numbers. A slot of this module
// that is empty takes the file's instrument of the same number; a slot that
// is taken keeps this module's instrument, and one warning lists the slots
// where the file's instrument differs from the one kept.

#include "app/warning_list.h"
#include "files/module_loader.h"

#include <string_view>

namespace sx {

class ModuleEditor;

// Throws the loader's SX_Error when the file cannot be read; the module is
// unchanged then. Returns the loader's warnings and the one above.
WarningList openSongInto(ModuleEditor& editor, std::string_view path,
                         const LoadOptions& options = {});
// The same with a module already loaded (and leveled, for an import).
WarningList openSongInto(ModuleEditor& editor, LoadedModule loaded);

} // namespace sx
