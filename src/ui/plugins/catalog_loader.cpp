#include "ui/plugins/catalog_loader.h"

#include "platform/engine_threads.h"
#include "plugins/plugin_catalog.h"

#include <QCoreApplication>

namespace sx::ui {

namespace {

constexpr const char* kThreadName = "sx-plugin-scan";

} // namespace

CatalogLoader& CatalogLoader::instance() {
    QCoreApplication* application = QCoreApplication::instance();
    auto* loader = application->findChild<CatalogLoader*>(QStringLiteral("catalogLoader"),
                                                          Qt::FindDirectChildrenOnly);
    return loader != nullptr ? *loader : *new CatalogLoader(application);
}

CatalogLoader::CatalogLoader(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("catalogLoader"));
}

CatalogLoader::~CatalogLoader() {
    if (thread_.joinable()) thread_.join();
}

const plugins::PluginCatalog* CatalogLoader::catalog() {
    if (done_.load(std::memory_order_acquire)) return &plugins::catalog();
    if (thread_.joinable()) return nullptr; // scanning
    thread_ = std::thread([this] {
        platform::nameThisThread(kThreadName);
        // A scan that fails is reported; the windows then show what the
        // catalog holds (it is made once, whatever happened).
        platform::runGuarded(kThreadName, [] { (void)plugins::catalog(); });
        done_.store(true, std::memory_order_release);
        // Dropped by Qt if the loader is gone by then (it waits for this
        // thread before it goes).
        QMetaObject::invokeMethod(
            this, [this] { emit scanned(); }, Qt::QueuedConnection);
    });
    return nullptr;
}

} // namespace sx::ui
