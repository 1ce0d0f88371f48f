/*
 * Captures a picture of the main window and of each window it lists. runGallery shows the main
 * window, then opens every gallery entry in turn, lets the event loop lay it out and paint it, and
 * grabs it into a PNG. Each file is named after the entry's file name, or after the title as
 * shown. The entry is closed before the next one opens. Files that could not be written are
 * counted and reported on stderr, and written paths are printed on stdout.
 */
#include "ui/gallery.h"

#include "ui/main_window.h"
#include "ui/status_parts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace sx::ui {

namespace {

// Lets the window be laid out, exposed and painted.
void settle() {
    QElapsedTimer timer;
    timer.start();
    // About 300 ms of event processing with short sleeps in between; it waits a fixed time, not
    // for any particular event.
    while (timer.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

QString fileNameFor(const QString& title) {
    QString name = title;
    // A slash in a title would name a subdirectory, so it becomes a dash; for example, "In/Out"
    // gives "In-Out.png".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".png");
}

} // namespace

void useDarkPalette() {
    // The Fusion style draws with the application palette set below.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2d, 0x30));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3d));
    dark.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x54));
    // setColor without a group sets every colour group, so these three lines give disabled text a
    // grey of its own.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    QApplication::setPalette(dark);
}

QString shownTitle(const QWidget* window) {
    QString title = window->windowTitle();
    // Resolves the "[*]" placeholder by hand: "*" when the window is modified, nothing otherwise.
    title.replace(QLatin1String("[*]"),
                  window->isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

int runGallery(MainWindow& window, const QString& directory) {
    QDir().mkpath(directory);
    int failures = 0;
    window.show();
    // The parts, not the start-up notice, are what a reviewer wants to see.
    window.statusParts().clearMessage();
    for (const MainWindow::GalleryEntry& entry : window.galleryEntries()) {
        QWidget* shown = entry.open();
        // An entry that opens nothing is skipped and is not counted as a failure.
        if (shown == nullptr) continue;
        settle();
        const QString path = QDir(directory).filePath(
            fileNameFor(entry.fileName.isEmpty() ? shownTitle(shown) : entry.fileName));
        // grab renders the widget into a pixmap, which is then saved at the computed path.
        if (!shown->grab().save(path)) {
            std::fprintf(stderr, "sonorix: could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        // Closed before the next entry opens, so each picture shows only one window of the
        // gallery.
        entry.close();
    }
    return failures;
}

} // namespace sx::ui
