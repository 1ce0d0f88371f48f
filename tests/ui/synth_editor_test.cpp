// The synthsound editor window driven with real mouse and key events under
// Qt's offscreen platform, with a simulated sound device to hear it.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "build_paths.h"
#include "desktop_fixture.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "platform/audio/simulated_audio.h"
#include "recording_sink.h"
#include "samples/sample_file.h"
#include "shell/command_table.h"
#include "synth_editing/synth_file.h"
#include "ui/command_router.h"
#include "ui/synth_editor/program_list.h"
#include "ui/synth_editor/synth_editor_commands.h"
#include "ui/synth_editor/synth_editor_window.h"
#include "ui/synth_editor/wave_canvas.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace sx;
using namespace sx::ui;

namespace {

// Each test starts from init, which puts the two-waveform sound from squareSound into slot kSlot,
// opens the editor through the SynthEditor command and leaves waveform 1 current with the left
// pane focused; cleanup stops playback and closes the editor again. Tests act only through named
// controls, mouse events placed by at() in pane coordinates, and key events. They check results
// through bytes(), volumeBytes(), the undo step count and name, or the tail of the bytes the
// simulated device played, read by hearing(). The audio system is swapped in for the whole run and
// put back at its end, and init resets the options the tests toggle.
constexpr int kSlot = 0;
// The value of every byte of waveform 1; expectations use it to show which bytes a stroke left
// untouched.
constexpr std::int8_t kFill = 20;

// Looks a control up by object name and aborts the whole run with qFatal when none matches, so a
// renamed control fails at once instead of through a null pointer.
template <typename T> T* child(QWidget* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (found == nullptr) qFatal("no control %s", qPrintable(name));
    return found;
}

// QAbstractButton::click runs the button's click handling without any mouse position, so layout
// does not matter.
void click(QWidget* window, const QString& name) {
    child<QAbstractButton>(window, name)->click();
}

// A square at full volume: heard as soon as a note starts.
std::unique_ptr<SynthSound> squareSound() {
    // Waveform 0 is the square and waveform 1 the flat kFill; the same Waveform object is reused,
    // so both keep the size set here.
    auto sound = std::make_unique<SynthSound>();
    Waveform wave;
    // The loop runs over the whole data array, writing 100 into the first 64 bytes and -100 into
    // every byte after them.
    wave.setWords(Waveform::kMaxWords);
    for (std::size_t i = 0; i < wave.data.size(); ++i)
        wave.data[i] = i < 64 ? 100 : -100;
    sound->appendWaveform(wave);
    wave.data.fill(kFill);
    sound->appendWaveform(wave);
    // The programs are read from the sound, edited and written back with applyTo; the lengths must
    // be set too, or the new bytes past the old length would not count.
    SynthPrograms programs = SynthPrograms::of(*sound);
    // Each program is one byte followed by 0xFF, the byte the typing test shows the program list
    // writing for "end".
    programs.volume[0] = 0x40;
    programs.volume[1] = 0xFF;
    programs.volumeLength = 2;
    programs.waveform[0] = 0x00;
    programs.waveform[1] = 0xFF;
    programs.waveformLength = 2;
    programs.applyTo(*sound);
    return sound;
}

} // namespace

class SynthEditorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // XDG_STATE_HOME is pointed into the temporary folder before the desktop starts, so any
        // state the application saves lands there.
        QVERIFY(dir_.isValid());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
        audio_.setDevices({{true, "Simulated", ""}});
        // One simulated device is offered; the system that was installed before is kept so
        // cleanupTestCase can restore it.
        previousAudio_ = platform::audio::setAudioSystem(&audio_);
        QVERIFY(test::startDesktop(app_, window_));
    }

    void cleanupTestCase() {
        // The desktop is stopped first, while audio_ is still the installed system, and the
        // previous system is put back only afterwards.
        test::stopDesktop(app_, window_);
        platform::audio::setAudioSystem(previousAudio_);
    }

    // Slot 0 holds a synth sound: a square (waveform 0), then a flat 20
    // (waveform 1), which is current in the editor.
    void init() {
        // The recording sink is emptied so each test sees only the messages and status texts it
        // caused itself.
        sink_.shown.clear();
        sink_.statusTexts.clear();
        // The mix and draw-mode options are toggled by clicks in some tests, so they are reset
        // here and do not carry over into the next test.
        options().set(optkey::SynthEditorMix, 0);
        options().set(optkey::SynthEditorDrawMode, 0);
        options().set(optkey::ToolbarEdit, 0);
        auto module = std::make_unique<Module>();
        module->setSampleData(kSlot, squareSound());
        module->instrument(kSlot).setVolume(64);
        // A fresh module replaces the live one, so the undo history and all other slots start
        // empty for every test.
        app_->replaceModule(std::move(module), {});
        editor_ = &synthEditorWindow(*window_);
        // The window exists before it is opened; the command shows it, and the wait makes sure it
        // is exposed before any mouse or key event is sent to it.
        window_->commands().trigger(cmd::SynthEditor);
        QVERIFY(QTest::qWaitForWindowExposed(editor_));
        editor_->synth().selectWaveform(1);
        editor_->synth().setFocus(WavePane::Left);
        // refresh is needed after the direct calls on synth() so that the spins and panes show the
        // new waveform and focus.
        editor_->refresh();
    }

    void cleanup() {
        // Stopping playback first keeps a note started by a test from sounding on into the next
        // one.
        app_->stop();
        editor_->close();
    }

    void aLineDragWritesTheBytesOfAFixedPointLine() {
        click(editor_, QStringLiteral("mode Line"));
        WaveCanvas* pane = editor_->leftPane();
        // The expected bytes below are worked out for a 256-row pane, so the height is checked
        // first.
        QCOMPARE(pane->paneLayout().height, 256);
        const int steps = stepCount();
        // The move to (2, 70) lies off the line; the expected bytes show that a Line stroke uses
        // only the press and release points.
        QTest::mousePress(pane, Qt::LeftButton, {}, at(pane, 0, 0));
        QTest::mouseMove(pane, at(pane, 2, 70));
        QTest::mouseRelease(pane, Qt::LeftButton, {}, at(pane, 3, 10));
        // 10 × 256 / 3 = 853 a byte: 0, 3.33, 6.66, 9.99 taken whole.
        QCOMPARE(bytes(1, 0, 4), (std::vector<int>{0, 3, 6, 9, kFill}));
        // The press, move and release together make exactly one undo step.
        QCOMPARE(stepCount(), steps + 1);
        QCOMPARE(app_->editor().undoName(), std::string_view("Draw"));
    }

    void aFreehandStrokeWithMixAveragesAndIsOneStep() {
        click(editor_, QStringLiteral("mix"));
        // The button writes the option straight away; it is clicked again at the end to switch mix
        // back off.
        QCOMPARE(options().get(optkey::SynthEditorMix), 1);
        WaveCanvas* pane = editor_->leftPane();
        const int steps = stepCount();
        QTest::mousePress(pane, Qt::LeftButton, {}, at(pane, 10, 100));
        QTest::mouseMove(pane, at(pane, 13, 100));
        QTest::mouseRelease(pane, Qt::LeftButton, {}, at(pane, 13, 100));
        // With mix on, each touched byte becomes the mean of the old and the drawn value: (20 +
        // 100) / 2 = 60 for bytes 10 to 13, while bytes 9 and 14 keep kFill.
        QCOMPARE(bytes(1, 9, 14), (std::vector<int>{kFill, 60, 60, 60, 60, kFill}));
        QCOMPARE(stepCount(), steps + 1);
        click(editor_, QStringLiteral("mix"));
    }

    void aRangeDragSelectsAndTheSpinsFollow() {
        click(editor_, QStringLiteral("mode Range"));
        WaveCanvas* pane = editor_->rightPane();
        // The drag runs from byte 40 back to byte 20; the spins still show start 20 and end 40, so
        // the selection is stored lowest byte first.
        QTest::mousePress(pane, Qt::LeftButton, {}, at(pane, 40, 0));
        QTest::mouseMove(pane, at(pane, 30, 0));
        QTest::mouseMove(pane, at(pane, 20, 0));
        QTest::mouseRelease(pane, Qt::LeftButton, {}, at(pane, 20, 0));
        // A press in a pane also gives it the focus, even though init left it on the left pane.
        QCOMPARE(editor_->synth().focus(), WavePane::Right);
        QCOMPARE(child<QSpinBox>(editor_, QStringLiteral("start"))->value(), 20);
        QCOMPARE(child<QSpinBox>(editor_, QStringLiteral("end"))->value(), 40);
        // The spins set it back; Clear works on it.
        child<QSpinBox>(editor_, QStringLiteral("start"))->setValue(35);
        QCOMPARE(editor_->synth().selection(WavePane::Right).start, 35);
        editor_->synth().setFocus(WavePane::Left);
        editor_->refresh();
        // After the focus moves, the same spins show the left pane's selection, not the right
        // one's.
        QCOMPARE(child<QSpinBox>(editor_, QStringLiteral("start"))->value(),
                 editor_->synth().selection(WavePane::Left).start);
    }

    void typingWritesProgramBytesAndInsDelMoveTheJumps() {
        ProgramList* list = editor_->programList();
        list->setFocus();
        list->moveCaret(0, 1);
        // Typed hex pairs become one byte each: "fe02" writes 0xFE and 0x02, and "end" writes
        // 0xFF, leaving the caret on row 3.
        QTest::keyClicks(list, QStringLiteral("fe02"));
        QTest::keyClicks(list, QStringLiteral("end"));
        QCOMPARE(volumeBytes(3), (std::vector<int>{0xFE, 0x02, 0xFF}));
        QCOMPARE(list->caret().row(), 3);

        list->moveCaret(0, 1);
        // A 0x00 row is inserted at the caret, and the 02 after FE becomes 03, so that operand
        // follows the rows it points at; Delete undoes both.
        QTest::keyClick(list, Qt::Key_Insert);
        QCOMPARE(volumeBytes(4), (std::vector<int>{0x00, 0xFE, 0x03, 0xFF}));
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(volumeBytes(3), (std::vector<int>{0xFE, 0x02, 0xFF}));
        // Enter inserts too; the Del button deletes.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(volumeBytes(2), (std::vector<int>{0x00, 0xFE}));
        click(editor_, QStringLiteral("program Del"));
        QCOMPARE(volumeBytes(2), (std::vector<int>{0xFE, 0x02}));

        // Letters that name no instruction: said on the status line.
        list->moveCaret(5, 4);
        // The typed letters are shown in capitals in the message.
        QTest::keyClicks(list, QStringLiteral("jx"));
        QCOMPARE(sink_.statusTexts.back(),
                 std::string("\"JX\" is no instruction of the waveform program."));
        // Escape gives the keyboard back to the window.
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!list->hasFocus());
        QVERIFY(editor_->isVisible());
    }

    void aNoteKeyPlaysTheInstrumentAndAnEditIsHeardAtOnce() {
        audio_.clearPlayed();
        editor_->synth().selectWaveform(0);
        editor_->refresh();
        // The note key is sent to the left pane, so it plays the instrument without writing
        // anything.
        QTest::keyClick(editor_->leftPane(), Qt::Key_Z);
        // Any byte other than zero in the last stretch played means the square is being heard.
        QVERIFY(hearing([](const auto& tail) {
            return std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; });
        }));
        // The square being played becomes silence: the voice plays it.
        click(editor_, QStringLiteral("Silence"));
        QVERIFY(hearing([](const auto& tail) {
            return std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; });
        }));
        QCOMPARE(app_->editor().undoName(), std::string_view("Generate Waveform"));
    }

    // A new synth sound plays its waveform as soon as one is drawn; a new
    // hybrid plays its sample.
    void aNewSoundIsHeardOnceItHasAWaveform() {
        Module& module = app_->liveModule();
        // Slot 5 is empty, so the new sound is created there without asking anything.
        module.selectInstrument(5);
        QVERIFY(window_->commands().trigger(cmd::NewSynthSound));
        QVERIFY(sink_.shown.empty()); // an empty slot: no question
        // Until a generator fills a waveform the new sound has nothing to play, so the note key is
        // pressed only after Square.
        click(editor_, QStringLiteral("Square"));
        audio_.clearPlayed();
        QTest::keyClick(editor_->leftPane(), Qt::Key_Z);
        QVERIFY(hearing([](const auto& tail) {
            return std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; });
        }));
    }

    // The window's Undo is Edit > Undo: it takes back the waveform the
    // change was made to, whichever is shown now, and scratch changes in
    // their turn.
    void undoTakesBackTheChangedWaveformNotTheOneShown() {
        // The square is saved before anything else changes, so the check after Undo can show that
        // waveform 0 was left alone.
        const std::vector<int> square = bytes(0, 0, 127);
        click(editor_, QStringLiteral("Sine")); // waveform 1
        const std::vector<int> sine = bytes(1, 0, 127);
        QVERIFY(sine != std::vector<int>(128, kFill));
        // The spin makes waveform 0 current, so the Undo below acts on a waveform that is not
        // being shown.
        child<QSpinBox>(editor_, QStringLiteral("wave"))->setValue(0);
        QCOMPARE(editor_->synth().currentWaveform(), std::size_t{0});
        click(editor_, QStringLiteral("Undo"));
        QCOMPARE(bytes(1, 0, 127), std::vector<int>(128, kFill));
        QCOMPARE(bytes(0, 0, 127), square);
        QVERIFY(window_->commands().trigger(cmd::Redo));
        QCOMPARE(bytes(1, 0, 127), sine);

        // The scratch pane: generated, then taken back with the key.
        editor_->synth().setFocus(WavePane::Right);
        editor_->refresh();
        // The scratch is copied by value here, so the comparisons below really test against the
        // old data.
        const Waveform scratch = editor_->synth().scratch();
        click(editor_, QStringLiteral("Saw Up"));
        QVERIFY(editor_->synth().scratch().data != scratch.data);
        // Ctrl+Z in the right pane undoes only the latest change, the one to the scratch, and
        // leaves waveform 1's sine in place.
        QTest::keyClick(editor_->rightPane(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(editor_->synth().scratch().data == scratch.data);
        QCOMPARE(bytes(1, 0, 127), sine);
    }

    void aSavedFileLoadsBackEqual() {
        // The second speed is the one the command-line output must report as waveformSpeed 5.
        editor_->synth().setSpeeds(2, 5);
        const QString path = dir_.filePath(QStringLiteral("saved.sxsyn"));
        // The chooser returns the path without opening a dialog; it captures the local path by
        // reference, so it is replaced before the test returns.
        editor_->setFileChooser([&](SynthEditorWindow::FileQuestion) { return path; });
        click(editor_, QStringLiteral("Save Instrument As"));
        Module loaded;
        // The file is loaded into slot 3 of a separate Module, through loadSynthSoundFile, so the
        // editor's own sound is not involved.
        loadSampleFile(loaded, 3, path.toStdString(), false, &loadSynthSoundFile);
        const auto* back = static_cast<const SynthSound*>(loaded.sampleData(3));
        QVERIFY(back != nullptr && back->isSynthSound());
        QVERIFY(back->equalsSynth(*editor_->synth().sound()));

        QProcess cli;
        cli.start(QString::fromStdString(test::cliProgram()),
                  {QStringLiteral("synth"), QStringLiteral("info"), path});
        // The command-line program gets up to ten seconds to finish; its output has its spaces
        // removed, so the key checks do not depend on how the JSON is spaced.
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        const QString info =
            QString::fromUtf8(cli.readAllStandardOutput()).remove(QLatin1Char(' '));
        QVERIFY2(info.contains(QStringLiteral("\"kind\":\"synth\"")), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("\"waveformSpeed\":5")), qPrintable(info));

        // Loading it into another slot through the window.
        app_->liveModule().selectInstrument(4);
        // The same chooser hands the saved path to Load Instrument, which fills slot 4 and leaves
        // an undo step with a name.
        click(editor_, QStringLiteral("Load Instrument"));
        QVERIFY(editor_->synth().sound() != nullptr);
        QVERIFY(editor_->synth().sound()->equalsSynth(*back));
        QCOMPARE(app_->editor().undoName().empty(), false);
        editor_->setFileChooser([](SynthEditorWindow::FileQuestion) { return QString(); });
    }

    // A large window gives the panes wider columns; the smallest one the
    // window allows still shows every button's label whole.
    void thePanesUseTheRoomAndNoLabelIsCut() {
        editor_->resize(1300, 900);
        // qWait(0) lets the queued resize and layout events run before the pane's layout is read.
        QTest::qWait(0);
        auto* pane = child<WaveCanvas>(editor_, QStringLiteral("leftPane"));
        QCOMPARE_GE(pane->paneLayout().columnWidth, 3);
        // The drawn wave plus its frame on both sides must cover at least half the widget, so the
        // pane does not leave most of its room empty.
        QCOMPARE_GE(pane->paneLayout().width() + 2 * kWavePaneFrame, pane->width() / 2);

        // Asking for 1 by 1 leaves the window at the smallest size it allows, where the columns
        // fall to kMinColumnWidth.
        editor_->resize(1, 1);
        QTest::qWait(0);
        QCOMPARE_EQ(pane->paneLayout().columnWidth, kMinColumnWidth);
        for (QAbstractButton* button : editor_->findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) continue;
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            // Four pixels are allowed on top of the text's advance for the button's own margins.
            QVERIFY2(button->width() >= textWidth + 4, qPrintable(button->text()));
        }
        for (QLabel* label : editor_->findChildren<QLabel*>()) {
            // Word-wrapping labels are skipped because their minimum width does not hold their
            // whole text.
            if (!label->isVisible() || label->wordWrap()) continue;
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
        }
    }

    void aHybridsSampleIsShownAsNothingAndCannotBeDrawnOn() {
        Module& module = app_->liveModule();
        auto sample = std::make_unique<SampleData>();
        sample->setLength(100);
        module.setSampleData(2, std::move(sample));
        module.selectInstrument(2);
        // The answer is set before the command runs, so the Yes/No/Cancel question gets Yes and
        // the sample becomes a hybrid.
        sink_.answer = MessageResult::Yes; // a hybrid
        QVERIFY(window_->commands().trigger(cmd::NewSynthSound));
        QCOMPARE(sink_.shown.back().buttons, MessageButtons::YesNoCancel);
        const SynthSound* hybrid = editor_->synth().sound();
        QVERIFY(hybrid != nullptr && hybrid->isHybrid());
        QCOMPARE(editor_->synth().currentWaveform(), std::size_t{0});
        QVERIFY(!editor_->leftPane()->showsWave());
        const int steps = stepCount();
        WaveCanvas* pane = editor_->leftPane();
        // A click on the hybrid's sample adds no undo step, so nothing was drawn.
        QTest::mousePress(pane, Qt::LeftButton, {}, at(pane, 5, 50));
        QTest::mouseRelease(pane, Qt::LeftButton, {}, at(pane, 5, 50));
        QCOMPARE(stepCount(), steps);
        QVERIFY(!child<QAbstractButton>(editor_, QStringLiteral("< Copy"))->isEnabled());
        // The New button adds waveform 1, which can be drawn on.
        click(editor_, QStringLiteral("New"));
        // The New button adds waveform 1; selecting it and refreshing makes the pane show it
        // again.
        editor_->synth().selectWaveform(1);
        editor_->refresh();
        QVERIFY(editor_->leftPane()->showsWave());
    }

private:
    // Where a byte and value lie in a pane.
    static QPoint at(WaveCanvas* pane, int byte, int value) {
        const WavePaneLayout layout = pane->paneLayout();
        // The value is first turned into a pane row with rowOf, and that row into a pixel y, so
        // pixel positions follow the pane's layout.
        return {layout.xOf(byte), layout.yOf(layout.rowOf(value))};
    }
    std::vector<int> bytes(std::size_t wave, int from, int to) const {
        const Waveform& w = *editor_->synth().sound()->waveform(wave);
        // Both ends are included: bytes(1, 0, 4) gives five values, and each signed byte is
        // widened to int.
        return {w.data.begin() + from, w.data.begin() + to + 1};
    }
    std::vector<int> volumeBytes(int count) const {
        const auto& program = editor_->synth().sound()->volumeProgram();
        // Returns the first count bytes of the volume program; count must not go past its end.
        return {program.begin(), program.begin() + count};
    }
    int stepCount() const { return static_cast<int>(app_->editor().history().undoSteps()); }
    // Lets the simulated device play on until the last stretch it played
    // passes the test (or two seconds of its time went by).
    template <typename Test> bool hearing(Test test) {
        // 400 steps of advance(5) make the two seconds of device time; processEvents and the 1 ms
        // sleep let the player and the UI run between steps.
        for (int step = 0; step < 400; ++step) {
            audio_.advance(5);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::vector<std::uint8_t> played = audio_.played();
            constexpr std::size_t kTail = 512;
            // The test is applied only once at least 512 bytes have been played, and then only to
            // the last 512 of them.
            if (played.size() >= kTail &&
                test(std::vector<std::uint8_t>(played.end() - kTail, played.end())))
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the windows and app go first and the temporary
    // folder is removed last.
    QTemporaryDir dir_;
    platform::audio::SimulatedAudioSystem audio_;
    platform::audio::AudioSystem* previousAudio_ = nullptr;
    test::RecordingSink sink_;
    // Declared after sink_, so sink_ is built before the scope object takes it and is destroyed
    // after it.
    ScopedMessageSink sinkScope_{sink_};
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
    // Points into window_, which owns the editor, and is set again in every init.
    SynthEditorWindow* editor_ = nullptr;
};

QTEST_MAIN(SynthEditorTest)
#include "synth_editor_test.moc"
