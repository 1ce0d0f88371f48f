#pragma once
// The settings dialogs of the Settings menu and the about box. Each is
// built once and shown modeless again and again; the main window keeps
// them.

class QWidget;

namespace sx::ui {

class SettingsDialog;

SettingsDialog* makePlaybackDialog(QWidget* mainWindow);
SettingsDialog* makeDisplayDialog(QWidget* mainWindow);
SettingsDialog* makeKeyboardDialog(QWidget* mainWindow);
SettingsDialog* makeMiscDialog(QWidget* mainWindow);
SettingsDialog* makeAboutDialog(QWidget* mainWindow);

} // namespace sx::ui
