#pragma once
// The MIDI windows in the main window: "MIDI Settings", "MIDI Patch Names"
// and "MIDI Message Editor", the MIDI menu's commands that belong to them
// ("MIDI Input Active", the mapper following the GM port), their places in
// the gallery, and the question about changed patch names when the program
// ends.

#include "shell/command_table.h"

class QWidget;

namespace sx::ui {

class MainWindow;
class SonorixApp;
class SettingsDialog;

void installMidiWindows(MainWindow& window);
// Opens (or raises) the window of a MIDI command; null for another command.
QWidget* openMidiWindow(MainWindow& window, CommandId id);

// The windows, for the tests and the gallery.
SettingsDialog* makeMidiSettingsDialog(SonorixApp& app, QWidget* mainWindow);
SettingsDialog* makePatchNamesWindow(SonorixApp& app, QWidget* mainWindow);
QWidget* makeMessageEditorWindow(SonorixApp& app, QWidget* mainWindow);

// The patch names or the port names changed: the instrument windows show
// them again.
void patchNamesChanged();

} // namespace sx::ui
