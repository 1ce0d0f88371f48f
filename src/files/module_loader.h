#pragma once
// Loading a module file: recognising its kind, reading our own format
// ("QXD0".."QXD3") or handing tracker modules to their importers. A load
// always builds a new Module; the caller replaces its current one only when
// the load succeeds.

#include "app/warning_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace sx {

class InstrumentPoolLookup;
class Module;
class ModuleFile;

struct LoadOptions {
    // Where instruments whose sound is not stored are looked up by name;
    // without a pool every such look-up fails (and warns).
    InstrumentPoolLookup* pool = nullptr;
    // Called with every module an importer made (MOD, S3M, XM, IT), never
    // with one of our own format, before the load returns it: the programs
    // choose imported songs' mixing levels here (import_leveling.h).
    std::function<void(Module&)> finishImport;
    // Called with every module loaded, of any format, before the load
    // returns it: what the module needs that this machine lacks is warned
    // about here (the programs pass plugins::warnMissingPlugins).
    std::function<void(const Module&, WarningList&)> checkLoaded;
};

struct LoadedModule {
    std::unique_ptr<Module> module;
    // The warnings met while loading, each text once; the caller shows them
    // (WarningList::show) once the module is in place.
    WarningList warnings;
};

// Loads the named file. Every failure is an SX_Error (a file that ends too
// early gives "Read error accessing file ..."); nothing is half-loaded.
LoadedModule loadModuleFile(std::string_view path, const LoadOptions& options = {});
// The same for bytes in memory (PP20 and wrapped content are unpacked).
LoadedModule loadModuleFromMemory(std::string_view name, std::span<const std::uint8_t> bytes,
                                  const LoadOptions& options = {});
// The same for a file opened for reading, from position 0.
LoadedModule loadModuleFrom(ModuleFile& file, const LoadOptions& options = {});

// Replaces `current` with the loaded module only when loading succeeds;
// returns the warnings.
WarningList loadModuleInto(std::unique_ptr<Module>& current, std::string_view path,
                           const LoadOptions& options = {});

// The reader of our own format, version '0'..'3', into a module without
// songs. Ends with the three-octave and eight-channel conversions.
void readSonorixModule(ModuleFile& file, Module& module, char version, WarningList& warnings,
                       const LoadOptions& options = {});

} // namespace sx
