// The toolbar's icons: our symbols drawn at the device's resolution in the
// palette's colours, and the desktop's icon theme first where it has the
// standard icon.

#include "desktop_fixture.h"
#include "shell/command_table.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/sample_editor/sample_icons.h"
#include "ui/toolbar_icons.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace sx;
using namespace sx::ui;

namespace {

// Icons are turned into ARGB32 images at a chosen device pixel ratio and checked pixel by pixel
// for coverage, mean ink colour and coverage difference. The checks cover toolbar and
// sample-editor icons drawn anew at 2x rather than scaled up, symbols taking the palette's
// ButtonText colours for the normal and disabled modes, the window's icons following a palette
// change, and a theme icon replacing the symbol only for standard names. initTestCase limits theme
// lookups to an empty temporary folder under a theme name that is not there. The theme test writes
// a "red" theme into that folder and switches back to "none" before it compares.
constexpr QSize kSize(kToolbarIconSize, kToolbarIconSize);

QImage render(const QIcon& icon, qreal ratio, QIcon::Mode mode = QIcon::Normal) {
    // At ratio 2 the pixmap has twice kSize in device pixels; the conversion gives every image one
    // format, so pixel reads and qAlpha compare alike.
    return icon.pixmap(kSize, ratio, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
    // Counts pixels more than half covered, so faint antialiased edges do not count towards the
    // symbol's size.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++count;
    return count;
}

// The mean colour of the pixels the symbol covers fully.
QColor ink(const QImage& image) {
    // Only fully opaque pixels are averaged, so edge pixels blended with the transparent ground do
    // not pull the mean away from the ink.
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255) continue;
            r += qRed(pixel), g += qGreen(pixel), b += qBlue(pixel), ++n;
        }
    // With no opaque pixel the result is an invalid QColor, which equals no palette colour, so the
    // comparison fails.
    if (n == 0) return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Pixels whose coverage differs by more than a quarter.
int differingPixels(const QImage& a, const QImage& b) {
    // The loop runs over a's size, so b must be at least as large; a difference above 64 of 255 is
    // a quarter of full coverage.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64) ++count;
    return count;
}

// True when every 2 x 2 square of `image` is one colour: a doubled bitmap.
bool pixelDoubled(const QImage& image) {
    // The loop steps by two and reads x + 1 and y + 1, so the image needs an even width and
    // height, as the 2x renders have.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb corner = image.pixel(x, y);
            if (image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner ||
                image.pixel(x + 1, y + 1) != corner)
                return false;
        }
    return true;
}

QPalette paletteWith(QColor text, QColor disabledText) {
    QPalette palette;
    // The one-argument setColor sets ButtonText for every colour group, and the disabled one is
    // then overridden; swapping the two lines would lose the disabled colour.
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

} // namespace

class ToolbarIconsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Icon themes only from a folder of the test's own, which has none
        // yet: every icon is ours until a test writes a theme there.
        QVERIFY(themes_.isValid());
        // Themes are searched only in this folder and there are no fallback paths, so the
        // standard-name icons come from here or nowhere.
        QIcon::setThemeSearchPaths({themes_.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("none"));
        QVERIFY(stateDir_.isValid());
        // XDG_STATE_HOME is set before the desktop starts, so the application's saved state goes
        // into the temporary folder.
        qputenv("XDG_STATE_HOME", stateDir_.path().toLocal8Bit());
        QVERIFY(test::startDesktop(app_, window_));
    }

    void cleanupTestCase() { test::stopDesktop(app_, window_); }

    void everyToolbarButtonIsDrawnAtTheDevicesResolution() {
        for (const CommandId id : toolbarLayout()) {
            // A zero id has no action behind it and is skipped; the number of each other id labels
            // any failure.
            if (id == 0) continue;
            const QIcon icon = window_->commands().action(id)->icon();
            const QByteArray name = QByteArray::number(id);
            QVERIFY2(!icon.isNull(), name);
            const QImage single = render(icon, 1.0);
            const QImage twice = render(icon, 2.0);
            QCOMPARE(single.size(), kSize);
            QCOMPARE(twice.size(), kSize * 2);
            // The pixmap must report ratio 2 itself, not just have twice the pixels.
            QCOMPARE(icon.pixmap(kSize, 2.0).devicePixelRatio(), 2.0);
            QVERIFY2(opaquePixels(single) > 20, name);
            QVERIFY2(opaquePixels(twice) > 80, name);
            // Drawn again at 2x, not the 1x picture enlarged.
            QVERIFY2(!pixelDoubled(twice), name);
            // Beyond not being doubled, the 2x drawing must differ from a smooth enlargement of
            // the 1x image in more than eight pixels.
            const QImage enlarged =
                single.scaled(kSize * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY2(differingPixels(twice, enlarged) > 8, name);
        }
        // A painter on a 2x surface gets the 2x drawing too.
        const QIcon stop = window_->commands().action(cmd::Stop)->icon();
        // The surface is 2x, so painting into a rect of kSize in logical units must give exactly
        // the same coverage as rendering at 2.
        QImage surface(kSize * 2, QImage::Format_ARGB32);
        surface.setDevicePixelRatio(2.0);
        surface.fill(Qt::transparent);
        QPainter painter(&surface);
        stop.paint(&painter, QRect(QPoint(0, 0), kSize));
        painter.end();
        QCOMPARE(differingPixels(surface, render(stop, 2.0)), 0);
    }

    void symbolsTakeTheButtonTextColourOfThePalette() {
        struct Case {
            const char* name;
            QPalette palette;
            bool light;
        };
        // light means light ink: the light theme has dark text, so its symbols have lightness of
        // 128 or less.
        const Case cases[] = {
            {"light theme", paletteWith(QColor(0x20, 0x20, 0x20), QColor(0xa0, 0xa0, 0xa0)), false},
            {"dark theme", paletteWith(QColor(0xe8, 0xe8, 0xe8), QColor(0x80, 0x80, 0x80)), true},
        };
        for (const Case& c : cases) {
            for (const CommandId id :
                 {cmd::Open, cmd::ContinueSong, cmd::Chords, cmd::ToolBlockList}) {
                const QIcon icon = toolbarIcon(id, c.palette);
                for (const qreal ratio : {1.0, 2.0}) {
                    const QColor normal = ink(render(icon, ratio));
                    // The mean of the opaque pixels equals the palette colour exactly, so the
                    // symbol is drawn in that single colour without shading.
                    QCOMPARE(normal, c.palette.color(QPalette::ButtonText));
                    QCOMPARE(normal.lightness() > 128, c.light);
                    QCOMPARE(ink(render(icon, ratio, QIcon::Disabled)),
                             c.palette.color(QPalette::Disabled, QPalette::ButtonText));
                }
            }
        }
    }

    // The sample editor's toolbar: the same kind of symbols, in the
    // palette's ink and drawn afresh at 2x.
    void theSampleEditorsSymbolsAreAlikeInk() {
        const QPalette palette = paletteWith(QColor(0xe8, 0xe8, 0xe8), QColor(0x80, 0x80, 0x80));
        for (const SampleCommand id : sampleToolbar()) {
            // Close is skipped and gets none of these checks.
            if (id == SampleCommand::Close) continue;
            const QByteArray name = QByteArray::number(static_cast<int>(id));
            const QIcon icon = sampleCommandIcon(id, palette);
            QVERIFY2(!icon.isNull(), name);
            const QImage twice = render(icon, 2.0);
            QVERIFY2(opaquePixels(render(icon, 1.0)) > 20, name);
            QVERIFY2(!pixelDoubled(twice), name);
            QCOMPARE(ink(twice), palette.color(QPalette::ButtonText));
        }
    }

    void theToolbarFollowsAChangeOfPalette() {
        // The lambda asks the action for its icon on every call, so each palette change is seen
        // through the icon the action holds at that moment.
        const auto stopInk = [this] {
            return ink(render(window_->commands().action(cmd::Stop)->icon(), 1.0));
        };
        const QPalette before = window_->palette();
        window_->setPalette(paletteWith(QColor(0xf0, 0xf0, 0xf0), Qt::gray));
        QCOMPARE(stopInk(), QColor(0xf0, 0xf0, 0xf0));
        window_->setPalette(paletteWith(QColor(0x10, 0x10, 0x10), Qt::gray));
        QCOMPARE(stopInk(), QColor(0x10, 0x10, 0x10));
        // The window's own palette is put back so the later tests see it unchanged.
        window_->setPalette(before);
    }

    void theDesktopsThemeWinsWhereItHasTheStandardIcon() {
        // A theme with only "document-open" and "media-playback-start", in
        // red.
        QDir root(themes_.path());
        QVERIFY(root.mkpath(QStringLiteral("red/24x24/actions")));
        QFile index(root.filePath(QStringLiteral("red/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // The theme has one fixed 24-pixel folder of actions; the two PNGs below are plain red
        // squares of kSize.
        index.write("[Icon Theme]\nName=red\nDirectories=24x24/actions\n\n"
                    "[24x24/actions]\nSize=24\nType=Fixed\n");
        index.close();
        QImage red(kSize, QImage::Format_ARGB32);
        red.fill(Qt::red);
        for (const char* name : {"document-open", "media-playback-start"})
            QVERIFY(red.save(root.filePath(QStringLiteral("red/24x24/actions/%1.png").arg(name))));

        QIcon::setThemeName(QStringLiteral("red"));
        const QPalette palette = paletteWith(Qt::black, Qt::gray);
        // All four icons are fetched while the red theme is active, before any comparison is made.
        const QColor open = ink(render(toolbarIcon(cmd::Open, palette), 1.0));
        // A standard name the theme lacks: ours; no standard name: ours; the
        // play buttons all ours, so that they stay alike.
        const QColor save = ink(render(toolbarIcon(cmd::Save, palette), 1.0));
        const QColor continueSong = ink(render(toolbarIcon(cmd::ContinueSong, palette), 1.0));
        const QColor playSong = ink(render(toolbarIcon(cmd::PlaySong, palette), 1.0));
        // The theme is switched back before the comparisons, because a failing QCOMPARE leaves the
        // function and would otherwise keep the red theme for the tests that follow.
        QIcon::setThemeName(QStringLiteral("none"));
        QCOMPARE(open, QColor(Qt::red));
        QCOMPARE(save, QColor(Qt::black));
        QCOMPARE(continueSong, QColor(Qt::black));
        // media-playback-start is in the theme, yet Play Song keeps our symbol.
        QCOMPARE(playSong, QColor(Qt::black));
        // Without the theme, Open is ours again.
        QCOMPARE(ink(render(toolbarIcon(cmd::Open, palette), 1.0)), QColor(Qt::black));
    }

private:
    // Holds the icon themes; it starts empty until the theme test writes into it.
    QTemporaryDir themes_;
    QTemporaryDir stateDir_;
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
};

// QTEST_MAIN builds the application object that the test's widgets and painting need.
QTEST_MAIN(ToolbarIconsTest)
#include "toolbar_icons_test.moc"
