#pragma once
// How the command line loads modules: instruments that a module does not
// store are looked up in the user's instrument pool ("Instruments.txt"),
// and imported songs are leveled by loudness unless `--import-level format`
// keeps the level of their format.

#include "files/module_loader.h"

#include <optional>
#include <string_view>

namespace sx::cli {

enum class ImportLevel { Format, Loudness };

// "format" or "loudness"; none for anything else.
[[nodiscard]] std::optional<ImportLevel> parseImportLevel(std::string_view text);
// For every load after it (main sets it from the command line).
void setImportLevel(ImportLevel level);

// The pool is read from its list file once, on first use.
LoadOptions cliLoadOptions();

} // namespace sx::cli
