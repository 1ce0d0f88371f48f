#pragma once
// The windows and dialogs of the song's structure and settings. Each is
// made once and kept (hidden when closed) by ModuleWindows.

class QWidget;

namespace sx::ui {

class ModelDialog;
class SonorixApp;

// The list windows.
ModelDialog* makePlayingSequenceWindow(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeSectionSequenceWindow(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeBlockListWindow(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeSongListWindow(SonorixApp& app, QWidget* mainWindow);

// The song and block dialogs.
ModelDialog* makeBlockPropertiesDialog(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeSongPropertiesDialog(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeSongTempoDialog(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeEffectsDialog(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeControllerCommandsDialog(SonorixApp& app, QWidget* mainWindow);
ModelDialog* makeAnnotationDialog(SonorixApp& app, QWidget* mainWindow);

} // namespace sx::ui
