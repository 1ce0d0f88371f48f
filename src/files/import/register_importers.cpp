/*
 * Registers one importer per tracker kind. Each lambda passes on only the parts of the request its
 * importer uses: MOD gets the recognised channel count, XM the warning list, and S3M and IT just
 * the file.
 */
#include "files/import/tracker_importers.h"
#include "files/importer_registry.h"

#include "model/module.h"

namespace sx {

void registerTrackerImporters() {
    registerImporter(ModuleKind::Mod, [](ImportRequest& request) {
        return importMod(request.file, request.recognition.modChannels);
    });
    // No tally is passed, so S3M loading counts no effects.
    registerImporter(ModuleKind::S3m,
                     [](ImportRequest& request) { return importS3m(request.file); });
    registerImporter(ModuleKind::Xm, [](ImportRequest& request) {
        return importXm(request.file, request.warnings);
    });
    registerImporter(ModuleKind::It, [](ImportRequest& request) { return importIt(request.file); });
}

} // namespace sx
