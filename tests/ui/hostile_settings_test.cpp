// Settings and runs the desktop program cannot trust, under the offscreen
// platform with the two screens of two_screens.json:
// - stored window and dialog places through the real windows: every
//   options file of the window-place fuzz corpus (hostile rows among them)
//   is read, the main window is built from it and every window and dialog
//   of the gallery is shown; each must lie on a screen and fit it;
// - message boxes with nobody to answer them answer themselves.

#include "app/errors.h"
#include "app/options/options.h"
#include "app/options/options_file.h"
#include "build_paths.h"
#include "desktop_fixture.h"
#include "recording_sink.h"
#include "ui/main_window.h"
#include "ui/qt_message_sink.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace sx;
using namespace sx::ui;

namespace {

// Whether `window` fits a screen and shows enough of itself on it.
QString misplaced(const QWidget& window) {
    const QRect place = window.frameGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        const QRect shown = place.intersected(available);
        if (window.width() <= available.width() && window.height() <= available.height() &&
            shown.width() >= std::min(64, place.width()) && place.top() >= available.top() &&
            place.top() < available.bottom())
            return {};
    }
    return QStringLiteral("\"%1\" at %2,%3 size %4x%5 is on no screen")
        .arg(window.windowTitle())
        .arg(place.x())
        .arg(place.y())
        .arg(window.width())
        .arg(window.height());
}

} // namespace

class HostileSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(stateDir_.isValid());
        qputenv("XDG_STATE_HOME", stateDir_.path().toLocal8Bit());
    }

    void storedPlacesLandOnAScreen_data() {
        QTest::addColumn<QString>("path");
        const QDir seeds(QString::fromStdString(test::sourceDir() + "/fuzz/seeds/window_places"));
        const QStringList files = seeds.entryList(QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << seeds.filePath(file);
    }

    void storedPlacesLandOnAScreen() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        options().dialogPositions() = DialogPositionTable{};
        options().windowPositions() = WindowPositionTable{};
        MemoryByteSource source(std::string_view(bytes.constData(), bytes.size()));
        try {
            readOptionsStream(options(), source, path.toStdString());
        } catch (const SX_Error&) {
            // What was read before the missing header stays set.
        }

        std::unique_ptr<SonorixApp> app;
        std::unique_ptr<MainWindow> window;
        QVERIFY(test::startDesktop(app, window));
        const QString mainProblem = misplaced(*window);
        QVERIFY2(mainProblem.isEmpty(), qPrintable(mainProblem));
        for (const MainWindow::GalleryEntry& entry : window->galleryEntries()) {
            QWidget* shown = entry.open();
            if (shown == nullptr) continue;
            QCoreApplication::processEvents();
            const QString problem = misplaced(*shown);
            entry.close();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        test::stopDesktop(app, window);
    }

    // exec() would wait for ever for a button nobody can press.
    void messageBoxesAnswerThemselvesWhenNobodyCan() {
        QtMessageSink sink;
        const struct {
            Message message;
            MessageResult answer;
            int problems; // reports of errors and warnings counted so far
        } cases[] = {
            {{"Could not load XG patch name list.", std::string(kWarningTitle),
              MessageIcon::Warning, MessageButtons::Ok},
             MessageResult::Ok,
             1},
            {{"Changes have not been saved.", std::string(kMessageTitle), MessageIcon::Warning,
              MessageButtons::OkCancel},
             MessageResult::Ok,
             1},
            {{"Discard unused instruments?", std::string(kMessageTitle), MessageIcon::Question,
              MessageButtons::YesNo},
             MessageResult::Yes,
             1},
            {{"Not a module.", std::string(kErrorTitle), MessageIcon::Error, MessageButtons::Ok},
             MessageResult::Ok,
             2},
        };
        QVERIFY(sink.unattended()); // the offscreen platform
        for (const auto& c : cases) {
            QCOMPARE(sink.show(c.message), c.answer);
            QCOMPARE(sink.unansweredProblems(), c.problems);
        }
    }

    void cleanupTestCase() {
        options().dialogPositions() = DialogPositionTable{};
        options().windowPositions() = WindowPositionTable{};
    }

private:
    QTemporaryDir stateDir_;
    test::RecordingSink sink_;
    ScopedMessageSink sinkScope_{sink_};
};

QTEST_MAIN(HostileSettingsTest)
#include "hostile_settings_test.moc"
