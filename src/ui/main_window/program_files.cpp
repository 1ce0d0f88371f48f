/*
 * Reads and writes the options file through file dialogs and the options() store, and finds the
 * installed HTML manual to open in the desktop's web browser.
 */
#include "ui/main_window/program_files.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/options.h"
#include "app/options/options_location.h"
#include "ui/status_parts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace sx::ui {

namespace {

const QString kConfigFilter = QStringLiteral("Config Files (*.cfg)");

QString manualIndex() {
    // Searched in this order: beside the executable, the configured doc folder, then the build
    // folder; the first index.html found wins. The canonical path resolves the "/../".
    const QStringList places = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/sonorix/manual"),
        QStringLiteral(SONORIX_DOC_DIR "/manual"),
        QStringLiteral(SONORIX_MANUAL_BUILD_DIR),
    };
    for (const QString& place : places) {
        const QString index = QDir(place).filePath(QStringLiteral("index.html"));
        if (QFileInfo::exists(index)) return QFileInfo(index).canonicalFilePath();
    }
    return {};
}

} // namespace

bool loadSettingsFile(QWidget* parent) {
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Load Settings"), {}, kConfigFilter);
    if (path.isEmpty()) return false;
    options().readFile(path.toStdString());
    // Read options take effect only once applyAll runs.
    options().applyAll();
    return true;
}

void saveSettingsFile(StatusParts& status) {
    sx::saveSettings(options(), locateOptionsFile());
    status.notice(QStringLiteral("Settings saved to %1")
                      .arg(QString::fromStdString(locateOptionsFile().string())));
}

void saveSettingsFileAs(QWidget* parent) {
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Save Settings As"),
        QString::fromStdString(std::string(kOptionsFileName)), kConfigFilter);
    if (path.isEmpty()) return;
    // "mine" becomes "mine.cfg"; a name that already has any suffix is kept as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cfg");
    options().writeFile(path.toStdString());
}

void openManual(const QString& page) {
    const QString index = manualIndex();
    if (index.isEmpty()) throw SX_Error_Misc("The Sonorix manual is not installed.");
    QUrl url = QUrl::fromLocalFile(index);
    if (!page.isEmpty()) {
        // "windows.html#transpose" gives the file "windows.html" and the fragment "transpose". A
        // page without '#' gets an empty fragment.
        const QString file = page.section(QLatin1Char('#'), 0, 0);
        const QString shown = QFileInfo(index).dir().filePath(file);
        // A page missing from an older installed manual: its index will do.
        if (QFileInfo::exists(shown)) {
            url = QUrl::fromLocalFile(shown);
            url.setFragment(page.section(QLatin1Char('#'), 1));
        }
    }
    // A browser that cannot be started is reported on the status bar, not thrown.
    if (!QDesktopServices::openUrl(url))
        showStatus("No web browser could be started to show the manual.");
}

} // namespace sx::ui
