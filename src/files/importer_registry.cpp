/*
 * Keeps at most one importer per module kind in a single table, created on first use and guarded
 * by a mutex. Registering overwrites a kind's slot, lookup returns a pointer into the table or
 * null for an empty slot, and moduleKindName gives each kind its display name.
 */
#include "files/importer_registry.h"

#include <array>
#include <mutex>

namespace sx {

namespace {

// One slot per kind; the kind's value is cast straight to its index.
constexpr std::size_t kKinds = 5;

struct Registry {
    std::mutex mutex;
    std::array<ModuleImporter, kKinds> importers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void registerImporter(ModuleKind kind, ModuleImporter importer) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.importers[static_cast<std::size_t>(kind)] = std::move(importer);
}

const ModuleImporter* findImporter(ModuleKind kind) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const ModuleImporter& importer = r.importers[static_cast<std::size_t>(kind)];
    return importer ? &importer : nullptr;
}

std::string_view moduleKindName(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Sonorix:
        return "Sonorix";
    case ModuleKind::Mod:
        return "MOD";
    case ModuleKind::S3m:
        return "S3M";
    case ModuleKind::Xm:
        return "XM";
    case ModuleKind::It:
        return "IT";
    }
    return "unknown";
}

} // namespace sx
