#pragma once
// The program's own files, as the Settings and Help menus reach them: the
// options file (Load Settings, Save Settings, Save Settings As) and the
// manual, shown in the desktop's web browser.

class QString;
class QWidget;

namespace sx::ui {

class StatusParts;

// Reads and applies an options file the user picks; false when none was.
bool loadSettingsFile(QWidget* parent);
// Writes the options to the options file and says where on the status bar.
void saveSettingsFile(StatusParts& status);
// Writes the options to a file the user picks (".cfg" when no suffix).
void saveSettingsFileAs(QWidget* parent);

// Opens a page of the manual ("windows.html#transpose"; the index when
// empty); throws SX_Error_Misc when the manual is not installed.
void openManual(const QString& page = {});

} // namespace sx::ui
