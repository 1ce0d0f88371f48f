#pragma once
// The installed plugins for the windows, scanned off the main thread: the
// first scan reads every plugin's description (a moment with a few, longer
// with hundreds), and the windows must not stop while it does. One loader
// serves the whole program (a child of the application); the windows ask
// for the catalog and show "Looking for plugins..." until `scanned`.

#include <QObject>

#include <atomic>
#include <thread>

namespace sx::plugins {
class PluginCatalog;
}

namespace sx::ui {

class CatalogLoader final : public QObject {
    Q_OBJECT
public:
    // The program's loader (made on first use).
    static CatalogLoader& instance();
    // Waits for a scan still running.
    ~CatalogLoader() override;

    // The catalog once scanned, else null (and the scan starts).
    [[nodiscard]] const plugins::PluginCatalog* catalog();

signals:
    // The catalog is there (on the main thread).
    void scanned();

private:
    explicit CatalogLoader(QObject* parent);

    std::thread thread_;
    std::atomic<bool> done_{false};
};

} // namespace sx::ui
