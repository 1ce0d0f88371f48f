#include "ui/gallery.h"

#include "ui/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace sx::ui {

namespace {

// Lets the window be laid out, exposed and painted.
void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

QString fileNameFor(const QString& title) {
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".png");
}

} // namespace

QString shownTitle(const QWidget* window) {
    QString title = window->windowTitle();
    title.replace(QLatin1String("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

int runGallery(MainWindow& window, const QString& directory) {
    QDir().mkpath(directory);
    int failures = 0;
    window.show();
    for (const MainWindow::GalleryEntry& entry : window.galleryEntries()) {
        QWidget* shown = entry.open();
        if (shown == nullptr) continue;
        settle();
        const QString path = QDir(directory).filePath(fileNameFor(shownTitle(shown)));
        if (!shown->grab().save(path)) {
            std::fprintf(stderr, "sonorix: could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        entry.close();
    }
    return failures;
}

} // namespace sx::ui
