#pragma once
// Puts the editing tools into the main window: the handlers of the Tools
// menu, Find and Replace, Insert Command, Programmable Keys and Track
// Properties, each window opened once and shown again, and their places
// in the gallery.

#include "shell/command_table.h"

class QWidget;

namespace sx::ui {

class MainWindow;

void installToolWindows(MainWindow& window);
// Opens (or shows again) the window of a command; null for another command.
QWidget* openToolWindow(MainWindow& window, CommandId id);

} // namespace sx::ui
