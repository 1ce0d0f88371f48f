/*
 * Installs the plugin windows on the main window and opens them on demand. One PluginWindows
 * object, a named child of the main window, makes the Plugins window and the parameters dialog on
 * first use, tracks them through QPointer and reopens the same instances. openPluginParameters
 * reaches it by walking up to the main window. installPluginWindows registers the Plugins command
 * and two gallery entries. These may insert a plugin into the master chain for their pictures, and
 * the second entry's close undoes that insertion.
 */
#include "ui/plugins/plugin_windows.h"

#include "edit/module_editor.h"
#include "model/module.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_presets.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/plugins/catalog_loader.h"
#include "ui/plugins/parameters_dialog.h"
#include "ui/song/model_dialog.h"

#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>

namespace sx::ui {

namespace {

// The windows, made once and kept (hidden when closed), children of the
// main window.
class PluginWindows final : public QObject {
public:
    explicit PluginWindows(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QStringLiteral("pluginWindows"));
    }

    // The Plugins window's callback routes a chosen plugin to openParameters, so both windows
    // share one parameters dialog.
    QWidget* openPlugins() {
        if (!plugins_)
            plugins_ = makePluginsWindow(window_.app(), &window_,
                                         [this](const PluginPlace& place, std::size_t position) {
                                             openParameters(place, position);
                                         });
        plugins_->openModeless();
        return plugins_;
    }

    QWidget* openParameters(const PluginPlace& place, std::size_t position) {
        // Made on first use and reused after that; showPlugin retargets it on every call.
        if (!parameters_) parameters_ = new PluginParametersDialog(window_.app(), &window_);
        parameters_->showPlugin(place, position);
        parameters_->openModeless();
        return parameters_;
    }

    // Skips a window that was never made or has been deleted, which QPointer reports as null.
    void close() {
        for (QWidget* open :
             {static_cast<QWidget*>(plugins_.data()), static_cast<QWidget*>(parameters_.data())})
            if (open != nullptr) open->close();
    }

private:
    MainWindow& window_;
    QPointer<ModelDialog> plugins_;
    QPointer<PluginParametersDialog> parameters_;
};

// Walks up the parents to the first MainWindow and returns the PluginWindows child that
// installPluginWindows gave it; null when there is no main window or it has no such child.
PluginWindows* pluginWindowsOf(QWidget* widget) {
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget())
        if (auto* main = qobject_cast<MainWindow*>(at))
            return main->findChild<PluginWindows*>(QStringLiteral("pluginWindows"),
                                                   Qt::FindDirectChildrenOnly);
    return nullptr;
}

// The gallery's chain: Simple Amplifier at -6 dB on the master chain (or
// the first effect with controls when it is not installed); taken back
// after the pictures.
bool galleryChain(SonorixApp& app) {
    // Calls plugins::catalog() directly, not through the loader.
    const plugins::PluginCatalog& catalog = plugins::catalog();
    const plugins::PluginInfo* shown = catalog.find("http://lv2plug.in/plugins/eg-amp");
    // The fixed plugin wins when it is found; otherwise the first usable effect with at least one
    // control is taken.
    for (const plugins::PluginInfo& info : catalog.plugins())
        if (shown == nullptr && info.usable() && info.kind == plugins::PluginKind::Effect &&
            !info.controls().empty())
            shown = &info;
    if (shown == nullptr) return false;
    const Module& module = app.module();
    const PluginPlace master = PluginPlace::master(module.currentSongIndex());
    // A master chain already in use is left alone and the song's own chain is shown; false then
    // means there is nothing to undo.
    if (!pluginsAt(module, master).empty()) return false;
    PluginSettings settings = plugins::newSettings(*shown);
    // The gain is set only when the plugin has that port; a fallback effect keeps its defaults.
    if (shown->port("gain") != nullptr) settings.setControl("gain", -6.0f);
    // One perform makes one undo step, which the second entry's close takes back.
    app.editor().perform(makePluginInsert(module, master, 0, std::move(settings)));
    return true;
}

// The picture shows a plugin chosen on both sides (what it says, what the
// buttons do then).
void galleryChoice(QWidget& window) {
    // Selects the first master-chain entry and the catalog row of the plugin galleryChain looks
    // for first, so the picture shows a choice on both sides.
    if (auto* master = window.findChild<QWidget*>(QStringLiteral("masterChain")))
        if (auto* entries = master->findChild<QListWidget*>(QStringLiteral("entries")))
            entries->setCurrentRow(0);
    if (auto* list = window.findChild<QTreeWidget*>(QStringLiteral("catalog")))
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)
                    ->data(0, Qt::UserRole)
                    .toString()
                    .endsWith(QStringLiteral("/eg-amp")))
                list->setCurrentItem(list->topLevelItem(i));
}

} // namespace

QWidget* openPluginParameters(QWidget* mainWindow, const PluginPlace& place, std::size_t position) {
    // Null when the widget is not under a main window with the plugin windows installed.
    PluginWindows* windows = pluginWindowsOf(mainWindow);
    return windows != nullptr ? windows->openParameters(place, position) : nullptr;
}

void installPluginWindows(MainWindow& window) {
    auto* windows = new PluginWindows(window);
    window.commands().handle(cmd::Plugins, [windows] { windows->openPlugins(); });
    // Both pictures show a chain with a plugin in it (the song's own chains,
    // or Simple Amplifier added for them and taken back after).
    auto added = std::make_shared<bool>(false);
    // added is shared by both entries: the first records whether it inserted a plugin, and the
    // second's close undoes it.
    SonorixApp& app = window.app();
    window.addGalleryEntry({[windows, added, &app]() -> QWidget* {
                                *added = galleryChain(app);
                                (void)CatalogLoader::instance().catalog();
                                QWidget* shown = windows->openPlugins();
                                galleryChoice(*shown);
                                return shown;
                            },
                            [windows] { windows->close(); }});
    window.addGalleryEntry({[windows, &app]() -> QWidget* {
                                const Module& module = app.module();
                                // Position 0 of the master chain holds the plugin the first entry
                                // inserted, or the song's own first plugin.
                                return windows->openParameters(
                                    PluginPlace::master(module.currentSongIndex()), 0);
                            },
                            [windows, added, &app] {
                                windows->close();
                                // Undo runs only when the first entry inserted the plugin, and the
                                // flag is cleared so a second close does not undo again.
                                if (*added) app.editor().undo();
                                *added = false;
                            }});
}

} // namespace sx::ui
