// The Sonorix desktop program.

#include "app/message_sink.h"
#include "app/options/options.h"
#include "demo/demo_song.h"
#include "model/module.h"
#include "platform/main_thread.h"
#include "shell/command_line.h"
#include "ui/application.h"
#include "ui/gallery.h"
#include "ui/main_window.h"
#include "ui/qt_message_sink.h"
#include "ui/readable_palette.h"
#include "ui/startup.h"
#include "ui/status_parts.h"
#include "ui/toolbar_icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QSplashScreen>

#include "app/options/option_keys.h"
#include "shell/shell_texts.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    sx::platform::markMainThread();
    // SDL would turn SIGINT and SIGTERM into an event nobody reads, and the
    // program could not be ended; with the defaults a signal ends it, and
    // the autosaved copy is offered at the next start.
    ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonorix"));
    QApplication::setDesktopFileName(QStringLiteral("sonorix"));
    QApplication::setWindowIcon(sx::ui::programIcon());

    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    const sx::CommandLine commandLine = sx::readCommandLine(words, [](const std::string& path) {
        return QFileInfo::exists(QString::fromStdString(path));
    });

    // For looking at the windows as a dark desktop theme shows them, on
    // systems without one: the gallery can use a dark palette.
    if (commandLine.galleryDirectory && qEnvironmentVariableIsSet("SONORIX_GALLERY_DARK"))
        sx::ui::useDarkPalette();
    sx::ui::keepControlsReadable(qtApp);

    sx::ui::QtMessageSink sink;
    // The gallery runs unattended: a box would wait for ever.
    sink.setUnattended(commandLine.galleryDirectory.has_value());
    sx::ScopedMessageSink sinkScope(sink);
    sx::ui::prepareOptions(QApplication::palette());
    // The gallery shows windows in their default places.
    if (!commandLine.galleryDirectory) sx::ui::restoreKeptPlaces();

    int result = 0;
    {
        sx::ui::SonorixApp sonorix;
        sx::ui::MainWindow window(sonorix);
        sink.setOwner(&window);
        sink.setStatusTarget([&window](const QString& text) { window.statusParts().notice(text); });

        std::unique_ptr<QSplashScreen> splash;
        if (!commandLine.galleryDirectory &&
            sx::options().get(sx::optkey::MiscSplashWindowDuringStart) != 0) {
            splash = std::make_unique<QSplashScreen>(sx::ui::programIcon().pixmap(128, 128));
            splash->showMessage(
                QStringLiteral("Sonorix %1").arg(QString::fromStdString(sx::shortVersionText())),
                Qt::AlignBottom | Qt::AlignHCenter);
            splash->show();
            QApplication::processEvents();
        }
        if (commandLine.galleryDirectory) {
            if (commandLine.moduleToOpen)
                window.openModule(QString::fromStdString(*commandLine.moduleToOpen), false);
            else
                sonorix.replaceModule(sx::cli::buildDemoModule(), {});
            const int unwritten =
                sx::ui::runGallery(window, QString::fromStdString(*commandLine.galleryDirectory));
            // Every window is written all the same; the exit code says
            // that something went wrong (an error or warning was logged).
            result = unwritten + sink.unansweredProblems() > 0 ? 1 : 0;
        } else {
            const sx::WindowPositionEntry* main =
                sx::options().windowPositions().findByNumber(sx::WindowPositionTable::kMain);
            if (main != nullptr && main->maximised)
                window.showMaximized();
            else
                window.show();
            if (splash) splash->finish(&window);
            window.offerRecovery();
            if (commandLine.moduleToOpen)
                window.postOpen(QString::fromStdString(*commandLine.moduleToOpen));
            result = QApplication::exec();
        }
        sink.setOwner(nullptr);
        sink.setStatusTarget({});
    } // the player stops and the outputs close here
    sx::options().setRefresher(nullptr);
    return result;
}
