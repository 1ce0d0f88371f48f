/*
 * Builds the LoadOptions used by every command-line load. On the first cliLoadOptions call the
 * instrument pool is filled from its startup list, and the lookup is kept in a function-local
 * static that every later result points at. The import level is a process-wide atomic read at each
 * call, so setImportLevel affects only options built after it.
 */
#include "cli/load_options.h"

#include "plugins/plugin_check.h"

#include "player/import_leveling.h"
#include "samples/instrument_pool.h"

#include <atomic>

namespace sx::cli {

namespace {

std::atomic<ImportLevel> importLevel{ImportLevel::Loudness};

} // namespace

std::optional<ImportLevel> parseImportLevel(std::string_view text) {
    if (text == "format") return ImportLevel::Format;
    if (text == "loudness") return ImportLevel::Loudness;
    return std::nullopt;
}

void setImportLevel(ImportLevel level) {
    importLevel = level;
}

LoadOptions cliLoadOptions() {
    static PoolInstrumentLookup lookup = [] {
        readStartupInstrumentList(instrumentPool());
        return PoolInstrumentLookup(instrumentPool());
    }();
    LoadOptions options;
    options.pool = &lookup;
    options.checkLoaded = &plugins::warnMissingPlugins;
    if (importLevel == ImportLevel::Loudness)
        options.finishImport = [](Module& module) { levelImportedSongs(module); };
    return options;
}

} // namespace sx::cli
