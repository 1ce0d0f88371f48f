#pragma once
// The plugin windows in the main window: "Plugins" (the installed plugins
// and the chains of an effect group and of the master), "Plugin
// Parameters" (every control of one plugin, its presets and bypass), the
// command that opens Plugins, their places in the gallery, and a way for
// other windows (Instrument Properties) to open the parameters of a
// plugin.

#include "edit/plugin_edits.h"

#include <cstddef>
#include <functional>

class QWidget;

namespace sx::ui {

class MainWindow;
class ModelDialog;
class SonorixApp;

void installPluginWindows(MainWindow& window);

// Opens (or raises) Plugin Parameters on the plugin at `position` of
// `place`; `mainWindow` is the main window or one of its windows.
QWidget* openPluginParameters(QWidget* mainWindow, const PluginPlace& place, std::size_t position);

// The windows themselves (made once by the main window's plugin windows).
ModelDialog* makePluginsWindow(SonorixApp& app, QWidget* mainWindow,
                               std::function<void(const PluginPlace&, std::size_t)> parameters);

} // namespace sx::ui
