// The sample editor window under Qt's offscreen platform, driven with real
// mouse and key events: selecting by dragging (one channel, both), Shift+
// click, Ctrl+wheel zoom around the pointer, loop-marker drags through the
// edit layer, menu commands on the selection compared with the library,
// aborting a long filter, dropping a file, recording from a simulated
// input, and the command that opens it.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "desktop_fixture.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "platform/audio/simulated_capture.h"
#include "recording_sink.h"
#include "sample_editing/sample_editor.h"
#include "sample_editing/sample_filter.h"
#include "sample_editing/sample_processing.h"
#include "sample_fixtures.h"
#include "samples/sample_file.h"
#include "shell/command_table.h"
#include "ui/command_router.h"
#include "ui/module_windows.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/sample_dialogs.h"
#include "ui/sample_editor/sample_editor_install.h"
#include "ui/sample_editor/sample_editor_window.h"
#include "ui/sample_editor/waveform_preview.h"
#include "ui/sample_editor/waveform_view.h"

#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <map>

using namespace sx;
using namespace sx::ui;
using test::sampleOf;
using test::Values;
using test::valuesOf;

namespace {

constexpr int kSlot = 2;
constexpr std::uint32_t kFrames = 20000;

// Builds one mouse event and delivers it at once with sendEvent, so the widget's state has changed
// by the time this returns. The event's own button is NoButton for a move and LeftButton for a
// press, release or double-click. The buttons argument is the held state, which is why a release
// passes NoButton.
void mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Press, one move halfway, then a move to the end point and a release, all with the same
// modifiers. The view therefore sees motion before the final point, as it would from a real drag.
void drag(QWidget* widget, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
}

// The frame under x, by the display's own arithmetic.
std::uint32_t frameUnder(const WaveformView& view, double x) {
    // Mirrors the view's mapping, first + floor(x * size / width). For example, a display of 0 and
    // 20000 frames over an 800-pixel wave area puts x = 100 at frame 2500. The expected frames
    // then follow the view's own rounding rather than a separate formula.
    const DisplayRange shown = view.display();
    return shown.first +
           static_cast<std::uint32_t>(std::floor(x * shown.size / view.waveArea().width()));
}

// Returns the first child push button whose text matches exactly. If none matches, qFatal stops
// the whole test run instead of handing back a null pointer.
QPushButton* buttonNamed(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    qFatal("no button %s", qPrintable(text));
}

} // namespace

class SampleEditorTest : public QObject {
    Q_OBJECT

private slots:
    // The state directory is pointed at the temporary directory before the desktop starts, so
    // anything it writes there stays out of the user's own state.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
        QVERIFY(test::startDesktop(app_, window_));
    }

    // The capture system is cleared before the desktop stops so that nothing still refers to a
    // capture object owned by a test function.
    void cleanupTestCase() {
        platform::audio::setCaptureSystem(nullptr);
        test::stopDesktop(app_, window_);
    }

    // A stereo 16-bit sample of random values with a loop, in slot 3, and
    // the editor open on it showing everything.
    void init() {
        // The sink's records are cleared first so that each test's checks of status texts see only
        // its own messages.
        sink_.shown.clear();
        sink_.statusTexts.clear();
        // Seeds 11 and 12 give two different but repeatable channels. left_ and right_ are kept as
        // the expected values for later comparisons with the library.
        left_ = test::randomValues(kFrames, 11);
        right_ = test::randomValues(kFrames, 12);
        auto module = std::make_unique<Module>();
        module->setSampleData(kSlot, sampleOf(left_, right_));
        Instrument& record = module->instrument(kSlot);
        // The raw loop is start 8000 and length 4000, which is frames 8000 to 11999 inclusive. The
        // double-click and loop-readout checks rely on these numbers.
        record.setLoopStartRaw(8000);
        record.setLoopLengthRaw(4000);
        record.setFlag(instflag::Loop, true);
        module->selectInstrument(kSlot);
        app_->replaceModule(std::move(module), {});
        QVERIFY(window_->commands().trigger(cmd::SampleEditor));
        editor_ = sampleEditorWindow(*window_);
        QVERIFY(editor_ != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(editor_));
        editor_->resize(900, 400);
        // Pending events are processed so that the resize reaches the view before ShowAll fits the
        // whole sample into its width.
        QCoreApplication::processEvents();
        editor_->run(SampleCommand::ShowAll);
        view_ = &editor_->view();
    }

    void cleanup() {
        // Aborting and then waiting for any background operation before closing means the next
        // init starts with an idle editor and no work still touching the module.
        editor_->work().abort();
        editor_->work().waitForEnd();
        editor_->close();
    }

    void theToolbarButtonAndTheMenuOpenItOnTheCurrentInstrument() {
        QVERIFY(editor_->isVisible());
        QVERIFY(editor_->windowTitle().startsWith(QStringLiteral("Sample Editor - 03")));
        QCOMPARE(view_->display().size, kFrames);
        // The other slot (empty): the window follows, with nothing to edit.
        app_->liveModule().selectInstrument(0);
        // Selecting another instrument on the live module retitles the already open window, with
        // no command needed. Because slot 0 is empty, the editing actions are disabled and only
        // New Sample stays available.
        QVERIFY(editor_->windowTitle().startsWith(QStringLiteral("Sample Editor - 01")));
        QVERIFY(!editor_->action(SampleCommand::Reverse)->isEnabled());
        QVERIFY(editor_->action(SampleCommand::NewSample)->isEnabled());
        editor_->close();
        // The tools command reopens the same window that editor_ still points to, which the
        // visibility check confirms.
        QVERIFY(window_->commands().trigger(cmd::ToolSampleEditor));
        QVERIFY(editor_->isVisible());
    }

    void everyCommandHasAKeyOfItsOwnAndNoneIsALetter() {
        // Two actions on one key would both stay silent (an ambiguous shortcut).
        std::map<QString, QString> owners;
        // Every shortcut of every command is recorded with its command's text. A second owner of
        // the same sequence fails the test and names both commands.
        for (const SampleCommandInfo& info : sampleCommands()) {
            for (const QKeySequence& keys : editor_->action(info.id)->shortcuts()) {
                const QString text = keys.toString();
                QVERIFY2(!owners.contains(text),
                         qPrintable(text + " twice: " + owners[text] + ", " +
                                    QString::fromUtf8(info.text.data(), info.text.size())));
                owners[text] =
                    QString::fromUtf8(info.text.data(), static_cast<qsizetype>(info.text.size()));
                // Plain letters and digits stay note keys.
                QVERIFY2(keys[0].keyboardModifiers() != Qt::NoModifier ||
                             keys[0].key() > Qt::Key_AsciiTilde || keys[0].key() == Qt::Key_Space,
                         qPrintable(text));
            }
        }
    }

    void aDragSelectsTheFramesUnderThePointerInOneLaneOrBoth() {
        const QRect right = view_->laneRect(1);
        const QRect left = view_->laneRect(0);
        struct Case {
            const char* name;
            int y;
            int first, last;
        };
        const int between = (left.bottom() + right.top()) / 2;
        // The first two cases drag inside one lane and get just that channel. The third drags on
        // the row midway between the lanes and gets both channels.
        for (const Case c : {Case{"left lane", left.center().y(), kLeftChannel, kLeftChannel},
                             Case{"right lane", right.center().y(), kRightChannel, kRightChannel},
                             Case{"between the lanes", between, kLeftChannel, kRightChannel}}) {
            // The drag runs right to left, from 300 to 100, yet start must be the frame under 100.
            // This shows the selection is stored in ascending order whatever the drag direction.
            drag(view_, QPointF(300, c.y), QPointF(100, c.y));
            const SampleSelection selection = editor_->samples().selection();
            QVERIFY2(selection.start == frameUnder(*view_, 100), c.name);
            QVERIFY2(selection.end == frameUnder(*view_, 300), c.name);
            QVERIFY2(selection.firstChannel == c.first && selection.lastChannel == c.last, c.name);
        }
        // Shift+click extends the selection to the click, keeping its other end.
        const int y = between;
        // Shift+click at 600 keeps the end at 100 as the anchor and moves the other end to the
        // click.
        mouse(view_, QEvent::MouseButtonPress, QPointF(600, y), Qt::LeftButton, Qt::ShiftModifier);
        mouse(view_, QEvent::MouseButtonRelease, QPointF(600, y), Qt::NoButton, Qt::ShiftModifier);
        QCOMPARE(editor_->samples().selection().start, frameUnder(*view_, 100));
        QCOMPARE(editor_->samples().selection().end, frameUnder(*view_, 600));
        // Double-click: in the loop selects the loop, elsewhere everything.
        mouse(view_, QEvent::MouseButtonDblClick, QPointF(view_->xOf(9000), y), Qt::LeftButton);
        // A double-click at frame 9000 falls inside the loop, so the selection becomes 8000 to
        // 8000+4000-1 = 11999.
        QCOMPARE(editor_->samples().selection().start, 8000u);
        QCOMPARE(editor_->samples().selection().end, 11999u);
        mouse(view_, QEvent::MouseButtonDblClick, QPointF(view_->xOf(100), y), Qt::LeftButton);
        // A double-click at frame 100 is outside the loop, so it selects the whole sample, ending
        // at kFrames - 1 = 19999.
        QCOMPARE(editor_->samples().selection().end, kFrames - 1);
    }

    void ctrlWheelZoomsAroundTheFrameUnderThePointer() {
        const QPointF at(700, view_->laneRect(0).center().y());
        const std::uint32_t before = frameUnder(*view_, at.x());
        // Each notch is a standard 120-unit wheel step with Ctrl held. The check after three
        // notches needs the visible span below 20000 / 1.9, about 10526 frames.
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(at, view_->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view_, &wheel);
        }
        QVERIFY(view_->display().size < kFrames / 1.9);
        // Still under the pointer, within the width of a pixel.
        const double framesPerPixel =
            static_cast<double>(view_->display().size) / view_->waveArea().width();
        // Rounding can shift the frame under a fixed pixel, so up to one pixel's worth of frames,
        // plus one, is tolerated.
        QVERIFY(std::abs(static_cast<double>(frameUnder(*view_, at.x())) - before) <=
                framesPerPixel + 1);
        // Without Ctrl the wheel scrolls.
        const std::uint32_t first = view_->display().first;
        // A negative wheel delta without Ctrl must move the start of the display to a later frame.
        QWheelEvent scroll(at, view_->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_, &scroll);
        QVERIFY(view_->display().first > first);
    }

    void draggingALoopMarkerIsOneStepThatCtrlZTakesBack() {
        const int y = view_->laneRect(0).center().y();
        const double from = view_->xOf(8000);
        // The loop start marker is dragged 200 pixels to the left. The check only bounds where it
        // lands, between 3000 and 8000, and requires the loop end to stay at 12000.
        drag(view_, QPointF(from, y), QPointF(from - 200, y));
        const Instrument& record = app_->module().instrument(kSlot);
        const std::uint32_t moved = record.loopStart();
        QVERIFY(moved < 8000 && moved > 3000);
        QCOMPARE(record.loopStart() + record.loopLength(), 12000u); // the end stays
        QCOMPARE(app_->editor().undoName(), std::string_view("Move Loop Start"));
        // The end marker with Shift snaps to a zero crossing.
        auto zeros = app_->module().sampleData(kSlot)->clone();
        // The snapshot is taken after the first drag and used only to read sample values around
        // the snapped end. The loop drags change only instrument fields, so the snapshot matches
        // the live data.
        const double end = view_->xOf(12000);
        drag(view_, QPointF(end, y), QPointF(end + 150, y), Qt::ShiftModifier);
        const std::uint32_t snapped = record.loopStart() + record.loopLength();
        QVERIFY(snapped > 12000);
        const std::int16_t at = zeros->value(snapped, 0);
        const std::int16_t before = zeros->value(snapped - 1, 0);
        // A zero crossing here means the sample at the new end is 0, or its sign differs from the
        // frame just before it.
        QVERIFY(at == 0 || (at < 0) != (before < 0));

        // Two undos are needed, the first for the end-marker drag and the second for the start
        // drag, and only then are both raw values back at 8000 and 4000.
        QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(record.loopStart(), 8000u);
        QCOMPARE(record.loopLength(), 4000u);
    }

    // Show Selection zooms to the selection and keeps it, so that what was
    // checked closely can be processed next.
    void showSelectionKeepsTheSelection() {
        // A range of 4000 to 5999 inclusive is 2000 frames, so the display must become exactly
        // first 4000, size 2000.
        editor_->setSelection({4000, 5999, kLeftChannel, kRightChannel});
        QVERIFY(editor_->run(SampleCommand::ShowSelection));
        QCOMPARE(view_->display(), (DisplayRange{4000, 2000}));
        QCOMPARE(editor_->samples().selection().start, 4000u);
        QCOMPARE(editor_->samples().selection().end, 5999u);
        QCOMPARE(view_->selection().end, 5999u);
        QVERIFY(editor_->findChild<QLabel*>(QStringLiteral("selection"))
                    ->text()
                    .startsWith(QStringLiteral("Selected 4000-5999")));
    }

    // Numbers and keys: Shift with the moving keys selects as in a text
    // editor; the loop is shown in the status bar and follows a dragged
    // marker before it is let go; the pointer's readout follows a drag.
    void keysSelectAndTheReadoutsFollowADrag() {
        // Over 9000 frames the step for one arrow press is 9000 divided by the view's column
        // count. The max keeps it at least 1 frame.
        editor_->setDisplay({0, 9000}); // 10 frames a pixel at 900 pixels
        const std::uint32_t step = std::max(9000u / view_->columns(), 1u);
        editor_->setSelection({1000, 1000, kLeftChannel, kRightChannel});
        // Shift+Right moves only the moving end, so two presses from a collapsed selection at 1000
        // end at 1000 + 2*step.
        QTest::keyClick(editor_, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor_, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(editor_->samples().selection().start, 1000u);
        QCOMPARE(editor_->samples().selection().end, 1000u + 2 * step);
        // Shift+Home sends the moving end to frame 0. The selection is kept in order, so 0 becomes
        // the start and the anchor at 1000 becomes the end.
        QTest::keyClick(editor_, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(editor_->samples().selection().start, 0u);
        QCOMPARE(editor_->samples().selection().end, 1000u);
        QTest::keyClick(editor_, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(editor_->samples().selection().end, kFrames - 1);
        // Shift+End moves the end to the last frame, and the display scrolls so that its last
        // visible frame is that last frame.
        QCOMPARE(view_->display().last(), kFrames - 1); // the moving end stays in sight
        editor_->run(SampleCommand::ShowAll);

        auto* loop = editor_->findChild<QLabel*>(QStringLiteral("loop"));
        auto* pointer = editor_->findChild<QLabel*>(QStringLiteral("pointer"));
        QCOMPARE(loop->text(), QStringLiteral("Loop 8000-11999 (4000 frames)"));
        const int y = view_->laneRect(0).center().y();
        const double from = view_->xOf(12000);
        // The loop end marker is pressed and moved, with no release yet, so the loop label must
        // already show a changed end while the drag is in progress.
        mouse(view_, QEvent::MouseButtonPress, QPointF(from, y), Qt::LeftButton);
        mouse(view_, QEvent::MouseMove, QPointF(from + 100, y), Qt::LeftButton);
        const std::uint32_t end = frameUnder(*view_, from + 100);
        QVERIFY(loop->text().startsWith(QStringLiteral("Loop 8000-")));
        QVERIFY(loop->text() != QStringLiteral("Loop 8000-11999 (4000 frames)"));
        // The pointer label's first word is the frame under the pointer. It may differ from the
        // display's arithmetic by up to two steps plus two.
        QVERIFY(
            std::abs(static_cast<int>(pointer->text().section(QLatin1Char(' '), 0, 0).toUInt()) -
                     static_cast<int>(end)) <= 2 * static_cast<int>(step) + 2);
        mouse(view_, QEvent::MouseButtonRelease, QPointF(from + 100, y), Qt::NoButton);
        // After the release, the label reads the inclusive end, start + length - 1, and the length
        // taken from the instrument's stored loop.
        QCOMPARE(loop->text(), QStringLiteral("Loop 8000-%1 (%2 frames)")
                                   .arg(app_->module().instrument(kSlot).loopStart() +
                                        app_->module().instrument(kSlot).loopLength() - 1)
                                   .arg(app_->module().instrument(kSlot).loopLength()));
        // A drag of the selection out of the lanes still moves the readout.
        mouse(view_, QEvent::MouseButtonPress, QPointF(200, y), Qt::LeftButton);
        // The move goes up into the ruler, outside both lanes, yet the readout must still show the
        // frame under x = 400.
        mouse(view_, QEvent::MouseMove, QPointF(400, view_->rulerHeight() / 2), Qt::LeftButton);
        QCOMPARE(pointer->text().section(QLatin1Char(' '), 0, 0).toUInt(), frameUnder(*view_, 400));
        mouse(view_, QEvent::MouseButtonRelease, QPointF(400, y), Qt::NoButton);
        // Another instrument: no readout of the sample shown before.
        app_->liveModule().selectInstrument(0);
        // Once instrument 0 is selected, both readouts are emptied rather than keeping values from
        // the sample shown before.
        QVERIFY(pointer->text().isEmpty());
        QVERIFY(loop->text().isEmpty());
    }

    // An operation that changes nothing says so and leaves no undo step.
    void anEchoThatChangesNothingSaysSo() {
        // The selection is only 100 frames while the echo spacing is set to 1000. With these
        // settings the test expects no frame to change and the undo count to stay the same.
        editor_->setSelection({100, 199, kLeftChannel, kRightChannel});
        options().set(optkey::SampleEditorEchoTimeBetweenEchoes, 1000);
        options().set(optkey::SampleEditorEchoVolumeLevel, 50);
        const std::size_t steps = app_->editor().history().undoSteps();
        SampleEditorDialog* echo = editor_->openDialog(SampleDialogKind::Echo);
        buttonNamed(echo, QStringLiteral("Create Echoes"))->click();
        // The button starts the work in the background, so the checks must wait for it to end.
        editor_->work().waitForEnd();
        QCOMPARE(app_->editor().history().undoSteps(), steps);
        QCOMPARE(editor_->statusBar()->currentMessage(),
                 QStringLiteral("Create Echoes left the sample unchanged."));
        echo->close();
    }

    void aMenuCommandChangesExactlyTheSelectedFrames() {
        const QRect right = view_->laneRect(1);
        // The drag is made in the right lane, so Reverse should touch only the right channel
        // between the dragged frames.
        drag(view_, QPointF(150, right.center().y()), QPointF(420, right.center().y()));
        const SampleSelection selection = editor_->samples().selection();
        editor_->action(SampleCommand::Reverse)->trigger();
        editor_->work().waitForEnd();
        // What the library makes of the same frames.
        auto expected = sampleOf(left_, right_);
        // The library's reverseFrames on a fresh copy of the original channels is the expected
        // result. Equality then proves that the command changed exactly the selected frames.
        reverseFrames(*expected, {selection.start, selection.end, kRightChannel, kRightChannel});
        QVERIFY(app_->module().sampleData(kSlot)->equals(*expected));
        QCOMPARE(app_->editor().undoName(), std::string_view("Reverse"));
        QVERIFY(editor_->action(SampleCommand::Undo)
                    ->text()
                    .startsWith(QStringLiteral("&Undo Reverse")));

        // A dialog's command: the filter on the same selection.
        options().set(optkey::SampleEditorFilterType, 1);
        // The expected result below applies a highpass design at 3000 and rate 22050 to the same
        // range. The filter options set here must therefore lead the dialog to that same design.
        options().set(optkey::SampleEditorFilterLowerFrequency, 3000);
        SampleEditorDialog* filter = editor_->openDialog(SampleDialogKind::Filter);
        buttonNamed(filter, QStringLiteral("Filter"))->click();
        editor_->work().waitForEnd();
        SampleRange range{selection.start, selection.end, kRightChannel, kRightChannel};
        applyFilter(*expected, range,
                    designFilter({SampleFilterType::Highpass, 3000, 0, 0}, 22050));
        QVERIFY(app_->module().sampleData(kSlot)->equals(*expected));
        filter->close();
        // Cut by key: one step.
        QVERIFY(QTest::qWaitForWindowActive(editor_));
        // Cut removes frames only from the right channel, and the sample length is shared by both
        // channels, so the length stays 20000.
        QTest::keyClick(editor_, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(app_->module().sampleData(kSlot)->length(), kFrames); // one channel: length stays
        QCOMPARE(app_->editor().undoName(), std::string_view("Cut"));
    }

    void anAbortedFilterKeepsWhatTheLibraryKeeps() {
        // Long enough that Abort comes first: a narrow band filter over the whole sample.
        auto longer = sampleOf(test::randomValues(400000, 3));
        // Replacing the data directly on the live module does not notify the editor, so
        // moduleChanged is called by hand for the slot.
        app_->liveModule().setSampleData(kSlot, std::move(longer));
        editor_->moduleChanged({ModelChange::Instrument, kSlot, {}});
        const auto original = app_->module().sampleData(kSlot)->clone();
        // A dialog delay of 0 shows the progress dialog at once. The next test relies on the delay
        // being set back to 300 after the abort.
        editor_->work().setDialogDelay(0);
        options().set(optkey::SampleEditorFilterType, 2);
        options().set(optkey::SampleEditorFilterLowerFrequency, 1000);
        options().set(optkey::SampleEditorFilterUpperFrequency, 1050);
        SampleEditorDialog* filter = editor_->openDialog(SampleDialogKind::Filter);
        buttonNamed(filter, QStringLiteral("Filter"))->click();
        QVERIFY(editor_->busy());
        QVERIFY(!editor_->action(SampleCommand::Reverse)->isEnabled()); // read-only meanwhile
        QTRY_VERIFY(editor_->work().dialog() != nullptr && editor_->work().dialog()->isVisible());
        QCOMPARE(editor_->work().dialog()->windowTitle(), QStringLiteral("Filtering..."));
        // Waiting until the label no longer reads 0 % means some frames have been processed before
        // Abort is clicked.
        QTRY_VERIFY(editor_->work().dialog()->labelText() != QStringLiteral("0 % Completed"));
        QTest::mouseClick(buttonNamed(editor_->work().dialog(), QStringLiteral("Abort")),
                          Qt::LeftButton);
        editor_->work().waitForEnd();
        editor_->work().setDialogDelay(300);
        QVERIFY(!editor_->busy());
        // The partly filtered result is still kept as one undo step under the Filter name.
        QCOMPARE(app_->editor().undoName(), std::string_view("Filter"));
        const SampleData& now = *app_->module().sampleData(kSlot);
        // The first frames are filtered as the library filters them; the
        // last are as they were.
        // (Frames 0..99 read the frames up to half the kernel beyond them.)
        const std::vector<float> kernel =
            designFilter({SampleFilterType::Bandpass, 1000, 1050, 0}, 22050);
        // Filtering a range kernel.size() frames beyond frame 99 gives frames 0 to 99 the same
        // neighbouring input the live run had. Only those first 100 frames are compared; the last
        // frame must equal the original.
        auto expected = original->clone();
        applyFilter(*expected, {0, 99 + static_cast<std::uint32_t>(kernel.size()), 0, 0}, kernel);
        for (std::uint32_t frame = 0; frame < 100; ++frame)
            QCOMPARE(now.value(frame, 0), expected->value(frame, 0));
        QCOMPARE(now.value(399999, 0), original->value(399999, 0));
        filter->close();
    }

    void freehandDrawsIntoTheLaneAndStopsWhenZoomedOut() {
        // 400 frames across the view is fewer frames than pixels, which is the zoom at which
        // freehand drawing is allowed.
        editor_->setDisplay({1000, 400}); // fewer frames than pixels
        QVERIFY(editor_->run(SampleCommand::Freehand));
        QVERIFY(editor_->action(SampleCommand::Freehand)->isChecked());
        const QRect lane = view_->laneRect(kLeftChannel);
        // Drawing one pixel below the top of the left lane must write values above 30000 into
        // every frame from x = 100 to x = 300.
        drag(view_, QPointF(100, lane.top() + 1), QPointF(300, lane.top() + 1));
        const SampleData& data = *app_->module().sampleData(kSlot);
        for (std::uint32_t frame = frameUnder(*view_, 100); frame <= frameUnder(*view_, 300);
             ++frame)
            QVERIFY(data.value(frame, kLeftChannel) > 30000);
        QCOMPARE(valuesOf(data, kRightChannel), right_);
        QCOMPARE(app_->editor().undoName(), std::string_view("Freehand Drawing"));
        // Zoomed out beyond a frame per pixel, drawing stops and says so.
        editor_->run(SampleCommand::ShowAll);
        // ShowAll zooms out to more frames than pixels, which turns freehand mode off and reports
        // it through the message sink.
        QVERIFY(!editor_->action(SampleCommand::Freehand)->isChecked());
        QCOMPARE(sink_.statusTexts.back(), std::string("Freehand mode turned off."));
    }

    void playingTheSelectionShowsWhereTheSoundIs() {
        editor_->setSelection({4000, 15999, kLeftChannel, kRightChannel});
        QVERIFY(editor_->run(SampleCommand::PlaySelection));
        QTRY_VERIFY_WITH_TIMEOUT(view_->playPosition().has_value(), 5000);
        // The bounds allow one past the last selected frame, 15999, and the test waits up to 5000
        // ms for a play position to appear.
        QVERIFY(*view_->playPosition() >= 4000 && *view_->playPosition() <= 16000);
        QVERIFY(editor_->run(SampleCommand::Stop));
        QVERIFY(!view_->playPosition().has_value());
    }

    void theInstrumentWindowsShowASmallPicture() {
        const QPalette palette = QApplication::palette();
        const QImage picture = waveformPicture(app_->module(), kSlot, {200, 40}, 1.0, palette);
        QVERIFY(!picture.isNull());
        QVERIFY(waveformPicture(app_->module(), 0, {200, 40}, 1.0, palette).isNull());
        // The tooltip's picture is drawn, not a missing-image frame.
        QLabel tip(waveformToolTip(app_->module(), kSlot, palette));
        // The tooltip label is sized and grabbed. Most of its middle row must differ from the
        // pixel at the top centre, which is taken as the background colour.
        tip.adjustSize();
        const QImage shown = tip.grab().toImage();
        const QRgb background = shown.pixel(shown.width() / 2, 1);
        int inked = 0;
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, shown.height() / 2) != background) ++inked;
        QVERIFY(inked > shown.width() / 2);
        QWidget* properties = window_->moduleWindows().open(cmd::InstrumentProperties);
        QVERIFY(properties->findChild<WaveformPreview*>() != nullptr);
        properties->close();
    }

    void aDroppedFileLoadsIntoTheSlotAsOneStep() {
        Module scratch;
        scratch.setSampleData(0, sampleOf(test::ramp(300, -150)));
        const QString path = dir_.filePath(QStringLiteral("ramp.wav"));
        saveSampleFile(scratch, 0, path.toStdString(), SampleSaveFormat::Wave);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The view's centre is mapped into the editor's coordinates because both events are sent
        // to the editor window.
        const QPoint at = view_->mapTo(editor_, view_->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor_, &enter);
        // The drop is sent only after the enter event has been accepted, as a real drag would
        // require.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor_, &drop);
        QCOMPARE(valuesOf(*app_->module().sampleData(kSlot)), test::ramp(300, -150));
        QCOMPARE(view_->display().size, 300u);
        // Said when done, in place of the loader's "Loading RIFF WAVE sample...".
        QCOMPARE(sink_.statusTexts.back(), std::string("Loaded ramp.wav into instrument 03."));
        // A single undo brings the 20000-frame sample back, showing that the load was one step.
        QVERIFY(app_->editor().undo());
        QCOMPARE(app_->module().sampleData(kSlot)->length(), kFrames);
    }

    void recordingFromAnInputFillsTheSlot() {
        platform::audio::SimulatedCaptureSystem capture;
        capture.setDevices({{true, "Simulated input", ""}});
        // The capture system must be set before the Record dialog opens, since the dialog starts
        // listening for its meter as soon as it is shown.
        platform::audio::setCaptureSystem(&capture);
        options().set(optkey::SampleEditorRecordDevice, 0);
        options().set(optkey::SampleEditorRecordRate, 0);
        options().set(optkey::SampleEditorRecordStereo, 0);
        options().set(optkey::SampleEditorRecord16Bit, 1);
        options().set(optkey::SampleEditorRecordDuration, 1024);
        options().set(optkey::SampleEditorRecordBufferSize, 512);
        SampleEditorDialog* record = editor_->openDialog(SampleDialogKind::Record);
        QTRY_VERIFY(capture.streamOpen()); // listening for the meter
        std::vector<std::uint8_t> bytes;
        // Each frame's two bytes are the counter and then 0x10, so frame 3 reads as 0x1003, as the
        // check below expects. 1100 frames is more than the 1024 the recording keeps.
        for (int i = 0; i < 1100; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(i));
            bytes.push_back(0x10);
        }
        record->findChild<QPushButton*>(QStringLiteral("record"))->click();
        capture.feed(bytes);
        editor_->work().waitForEnd();
        const SampleData* data = app_->module().sampleData(kSlot);
        // The duration option of 1024 caps the recording at exactly that many frames, even though
        // more were fed.
        QCOMPARE(data->length(), 1024u);
        QCOMPARE(data->value(3, 0), static_cast<std::int16_t>(0x1003));
        QCOMPARE(app_->module().instrument(kSlot).defaultFrequency(), 11025u);
        QCOMPARE(app_->editor().undoName(), std::string_view("Record"));
        record->close();
        QTRY_VERIFY(!capture.streamOpen());
        // No input at all: the dialog says so and offers nothing to start.
        capture.setDevices({});
        // The first dialog is deleted before a new one is opened, so that the new one sees the
        // empty device list.
        delete record;
        SampleEditorDialog* none = editor_->openDialog(SampleDialogKind::Record);
        QVERIFY(!none->findChild<QPushButton*>(QStringLiteral("record"))->isEnabled());
        none->close();
        delete none;
        // Reset here because capture lives on this function's stack and is destroyed when the
        // function returns.
        platform::audio::setCaptureSystem(nullptr);
    }

private:
    // Holds the state directory and the saved WAV file for the whole run.
    QTemporaryDir dir_;
    test::RecordingSink sink_;
    // Declared after sink_, so it is constructed after sink_ and destroyed before it. It routes
    // messages to sink_ while the test object exists.
    ScopedMessageSink sinkScope_{sink_};
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
    // Set again by each init. editor_ and view_ point into the window owned by window_.
    SampleEditorWindow* editor_ = nullptr;
    WaveformView* view_ = nullptr;
    // The original channel values from init, kept for comparisons after edits.
    Values left_, right_;
};

QTEST_MAIN(SampleEditorTest)
#include "sample_editor_test.moc"
