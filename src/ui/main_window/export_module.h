#pragma once
// File > Export Module...: the current song written as MOD, XM or IT. The
// native file dialog picks the name and the format (its filters); the
// export is prepared on a thread of its own (recording synthsound tracks
// takes a moment), with a progress window that can cancel it; what the
// format cannot hold is listed in a window before anything is written, and
// Cancel there writes nothing. Save stays our own format.

#include <QString>

class QDialog;
class QWidget;

namespace sx {
class ExportReport;
}

namespace sx::ui {

class MainWindow;

// Handles the command in the main window and adds the report window to the
// gallery.
void installModuleExport(MainWindow& window);

// The window listing what an export loses, asking whether to write the
// file (Accepted) or not.
QDialog* makeExportReportDialog(QWidget* parent, const ExportReport& report,
                                const QString& fileName, const QString& format);

} // namespace sx::ui
