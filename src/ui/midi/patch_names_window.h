#pragma once
// The patch names window's file: where Save proposes to write (the list
// read at start-up, or ~/.config/sonorix/PatchNames.txt), and whether the
// list has changed since it was loaded or saved, for the question when the
// program ends.

#include <QString>

#include <string>

namespace sx::ui {

class SettingsDialog;

[[nodiscard]] std::string defaultPatchNamesFile();
[[nodiscard]] bool patchNamesUnsaved();
// Writes the list to defaultPatchNamesFile(), making its folder. Throws
// the file layer's errors.
void savePatchNamesToDefault();

// Load and Save of a patch names window without their file dialogs.
void loadPatchNamesFile(SettingsDialog* window, const QString& path, bool merge);
void savePatchNamesFile(SettingsDialog* window, const QString& path);

} // namespace sx::ui
