#pragma once
// The instrument windows: "Instrument Properties" (every field of the
// current slot), "Instrument List" (all 63 slots) and "Instrument Pool"
// (the user's collection on disk).

#include <functional>

class QWidget;

namespace sx::ui {

class ModelDialog;
class SonorixApp;
class ToolWindow;

ModelDialog* makeInstrumentPropertiesDialog(SonorixApp& app, QWidget* mainWindow);
// `openProperties` opens Instrument Properties (a double click on a slot).
ToolWindow* makeInstrumentListWindow(SonorixApp& app, QWidget* mainWindow,
                                     std::function<void()> openProperties);
ToolWindow* makeInstrumentPoolWindow(SonorixApp& app, QWidget* mainWindow);

} // namespace sx::ui
