/*
 * Recognises a module's kind and builds a new Module from it. Our own format goes straight to
 * readSonorixModule; any other kind goes to the importer registered for it, and a kind without one
 * is an error. The finishImport hook runs only on imported modules, while checkLoaded runs on both
 * paths once the module is complete. A file whose data runs out anywhere during recognition or
 * reading ends up as the file read-error message. The path and memory entry points only open a
 * ModuleFile and delegate to loadModuleFrom.
 */
#include "files/module_loader.h"

#include "app/errors.h"
#include "files/file_messages.h"
#include "files/format_recognition.h"
#include "files/importer_registry.h"
#include "files/module_file.h"
#include "model/module.h"

namespace sx {

LoadedModule loadModuleFrom(ModuleFile& file, const LoadOptions& options) {
    LoadedModule loaded;
    // Only SX_EOF is caught and reworded below; any other SX_Error from recognition, reading or a
    // hook passes through unchanged.
    try {
        const Recognition recognition = recognizeModule(file);
        if (recognition.kind == ModuleKind::Sonorix) {
            auto module = std::make_unique<Module>(false);
            readSonorixModule(file, *module, recognition.version, loaded.warnings, options);
            loaded.module = std::move(module);
            // The hook runs after loaded.module is set, so it sees the finished module and can add
            // to the same warning list the caller gets back.
            if (options.checkLoaded) options.checkLoaded(*loaded.module, loaded.warnings);
            return loaded;
        }
        const ModuleImporter* importer = findImporter(recognition.kind);
        if (importer == nullptr) {
            // The importers of other trackers are not part of this program yet.
            throw SX_Error_File("File \"%s\" is a " +
                                    std::string(moduleKindName(recognition.kind)) +
                                    " module.\nThis version of Sonorix can't import it.",
                                file.name());
        }
        ImportRequest request{file, recognition, loaded.warnings};
        // The importer's warnings go into loaded.warnings through the request, and a null result
        // counts as a failed import.
        loaded.module = (*importer)(request);
        if (!loaded.module) throw SX_Error_File("File \"%s\" could not be imported.", file.name());
        // finishImport runs before checkLoaded, so the check sees the levels the programs chose.
        if (options.finishImport) options.finishImport(*loaded.module);
        if (options.checkLoaded) options.checkLoaded(*loaded.module, loaded.warnings);
        return loaded;
    } catch (const SX_EOF&) {
        // A file that ends (or points) before the data it announces.
        throw SX_Error_File(kReadError, file.name());
    }
}

LoadedModule loadModuleFile(std::string_view path, const LoadOptions& options) {
    ModuleFile file;
    file.openRead(path);
    LoadedModule loaded = loadModuleFrom(file, options);
    file.close();
    return loaded;
}

LoadedModule loadModuleFromMemory(std::string_view name, std::span<const std::uint8_t> bytes,
                                  const LoadOptions& options) {
    ModuleFile file;
    file.openMemory(name, bytes);
    LoadedModule loaded = loadModuleFrom(file, options);
    file.close();
    return loaded;
}

WarningList loadModuleInto(std::unique_ptr<Module>& current, std::string_view path,
                           const LoadOptions& options) {
    LoadedModule loaded = loadModuleFile(path, options);
    // This is reached only when loadModuleFile returned normally; an exception leaves `current` as
    // it was.
    current = std::move(loaded.module);
    return loaded.warnings;
}

} // namespace sx
