// The main window and the dialog framework, driven as a user would, under
// Qt's offscreen platform.

#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/position_tables.h"
#include "desktop_fixture.h"
#include "edit/cell_edit.h"
#include "edit/module_editor.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "platform/audio/simulated_audio.h"
#include "player/device_glue.h"
#include "recording_sink.h"
#include "shell/autosave.h"
#include "shell/command_table.h"
#include "shell/status_forms.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/dialog_registry.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/main_window.h"
#include "ui/main_window/file_commands.h"
#include "ui/sample_editor/sample_editor_install.h"
#include "ui/sample_editor/sample_editor_window.h"
#include "ui/startup.h"
#include "ui/status_parts.h"
#include "ui/synth_editor/synth_editor_commands.h"
#include "ui/synth_editor/synth_editor_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <thread>

using namespace sx;
using namespace sx::ui;

namespace {

// Builds an edit named "Note" that puts `note` in the cell the tests read back through
// block(0)->note(0, 0). Performing it marks the module as modified.
std::unique_ptr<EditOperation> noteEdit(const Module& module, std::uint8_t note) {
    return makeCellEdit("Note", module, module.currentSongIndex(), 0, {0, 0, 1, 1, 0, 1},
                        [note](CellGrid& cells) {
                            cells.note(0, 0) = NoteCell{note, 1};
                        });
}

// Which of a part's four forms the bar shows.
std::size_t formShown(const StatusParts& bar, StatusPart part, const StatusValues& values) {
    // Compares the bar's text for `part` with each form in turn. It returns forms.size() when none
    // matches, which the caller reports as a failure.
    const auto forms = statusForms(part, values);
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (bar.partText(part) == QString::fromStdString(forms[i])) return i;
    return forms.size();
}

// Takes the URLs the program hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Every URL handed to open() in order, so tests can read the count and the last one.
    QList<QUrl> opened;

public slots:
    // setUrlHandler calls this slot by its name, "open", so the name must stay a slot.
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// One application and main window serve every slot. Some slots replace the window or module, and
// later slots work with whatever is current.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(stateDir_.isValid());
        qputenv("XDG_STATE_HOME", stateDir_.path().toLocal8Bit());
        // The desktop starts after XDG_STATE_HOME points to the temporary folder, so autosaves and
        // kept places go there.
        QVERIFY(test::startDesktop(app_, window_));
    }

    void cleanupTestCase() { test::stopDesktop(app_, window_); }

    // Runs before each slot. It clears what the recording sink saw, answers Ok again and marks any
    // leftover edit saved, so no slot meets an unexpected discard question.
    void init() {
        sink_.shown.clear();
        sink_.statusTexts.clear();
        sink_.answer = MessageResult::Ok;
        if (app_->editor().modified()) app_->editor().markSaved();
    }

    void discardQuestionOnlyAfterAnEditAndCancelKeepsTheModule() {
        CommandRouter& commands = window_->commands();
        const Module* before = &app_->module();
        // trigger returns true when the command has a handler. An unchanged module is replaced
        // with no question.
        QVERIFY(commands.trigger(cmd::New)); // unchanged: no question
        QVERIFY(sink_.shown.empty());
        QVERIFY(&app_->module() != before);

        app_->editor().perform(noteEdit(app_->module(), 30));
        QVERIFY(window_->isWindowModified());
        const Module* edited = &app_->module();
        sink_.answer = MessageResult::Cancel;
        commands.trigger(cmd::New);
        // New and Exit are each asked once and cancelled, which makes two questions. The module,
        // its note and the window stay as they were.
        window_->close(); // Exit asks the same question
        QCOMPARE(sink_.shown.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(sink_.shown[0].text),
                 QStringLiteral("Changes have not been saved.\nReally discard the module?"));
        QCOMPARE(&app_->module(), edited);
        QVERIFY(app_->editor().modified());
        QVERIFY(window_->isVisible());
        QCOMPARE(app_->module().currentSong().block(0)->note(0, 0).note, 30);

        sink_.answer = MessageResult::Ok;
        commands.trigger(cmd::New);
        // Answering Ok discards, and a third question was shown before the new, unmodified module
        // replaced the edited one.
        QCOMPARE(sink_.shown.size(), std::size_t{3});
        QVERIFY(!app_->editor().modified());
        QVERIFY(!window_->isWindowModified());
    }

    void aThrowingCommandLeavesTheWindowUsable() {
        CommandRouter& commands = window_->commands();
        // An SX_Error_Misc thrown by a handler is shown as an error box with its text. An
        // SX_Error_Cancel is dropped without a message.
        commands.handle(cmd::SongTempo, [] { throw SX_Error_Misc("The tempo broke."); });
        commands.handle(cmd::SongProperties, [] { throw SX_Error_Cancel(); });
        commands.action(cmd::SongTempo)->trigger();
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QCOMPARE(sink_.shown[0].text, std::string("The tempo broke."));
        QCOMPARE(sink_.shown[0].title, std::string(kErrorTitle));
        commands.action(cmd::SongProperties)->trigger(); // abandoned silently
        QCOMPARE(sink_.shown.size(), std::size_t{1});

        // Editing toggles ToolbarEdit between 0 and 1, and its action's checked state follows the
        // new value.
        const std::int32_t edit = options().get(optkey::ToolbarEdit);
        commands.action(cmd::Editing)->trigger();
        QCOMPARE(options().get(optkey::ToolbarEdit), edit == 0 ? 1 : 0);
        QCOMPARE(commands.action(cmd::Editing)->isChecked(), edit == 0);
    }

    // BlockFromSequence has no handler in the main window, so its action is disabled.
    // ToolSampleEditor has no handler of its own and is enabled and triggered through
    // SampleEditor's.
    void commandsWithoutAHandlerAreDisabledAndToolbarTwinsFollow() {
        QVERIFY(!window_->commands().action(cmd::BlockFromSequence)->isEnabled());
        // A router of its own, so that no window has handled anything yet.
        CommandRouter commands;
        QVERIFY(!commands.action(cmd::SampleEditor)->isEnabled());
        QVERIFY(!commands.action(cmd::ToolSampleEditor)->isEnabled());
        QVERIFY(!commands.trigger(cmd::ToolSampleEditor));
        int opened = 0;
        commands.handle(cmd::SampleEditor, [&opened] { ++opened; });
        QVERIFY(commands.action(cmd::ToolSampleEditor)->isEnabled());
        QVERIFY(commands.trigger(cmd::ToolSampleEditor));
        QCOMPARE(opened, 1);
        QVERIFY(window_->commands().action(cmd::Save)->isEnabled());
        QVERIFY(window_->commands().action(cmd::SaveAs)->isEnabled());
        QVERIFY(window_->commands().action(cmd::ToolSampleEditor)->isEnabled());
    }

    void keysReachCommandsButNotFromTextFields() {
        QWidget* tracker = window_->centralWidget();
        tracker->setFocus();
        const std::int32_t edit = options().get(optkey::ToolbarEdit);
        // Escape in the tracker flips ToolbarEdit like the Editing command.
        QTest::keyClick(tracker, Qt::Key_Escape);
        QCOMPARE(options().get(optkey::ToolbarEdit), edit == 0 ? 1 : 0);

        // Takes the line edit of the last editable combo box found.
        QLineEdit* name = nullptr; // the instrument box's name field
        for (QComboBox* box : window_->findChildren<QComboBox*>())
            if (box->isEditable()) name = box->lineEdit();
        QVERIFY(name != nullptr);
        name->setFocus();
        // Escape typed in a text field stays with the field, so the option keeps the value it just
        // got.
        QTest::keyClick(name, Qt::Key_Escape);
        QCOMPARE(options().get(optkey::ToolbarEdit), edit == 0 ? 1 : 0);
        tracker->setFocus();
    }

    void requestsFromOtherThreadsArriveOnceEach() {
        // Colours and font set together: one rebuild of the tracker's look.
        QSignalSpy looks(window_.get(), &MainWindow::appearanceChanged);
        std::thread([] {
            options().set(optkey::DisplayColorNote, 0x0000FF);
            options().set(optkey::DisplayColorCommand, 0x00FF00);
            options().set(optkey::DisplayGapLevelBytes, 3);
        }).join();
        options().set(optkey::DisplayColorBackground, 0x102030);
        QTRY_COMPARE(looks.count(), 1);
        QTest::qWait(20);
        QCOMPARE(looks.count(), 1);

        // Model changes made by the player's thread: each distinct one
        // once, on the main thread, taken by the application's timer.
        std::vector<ChangeEvent> seen;
        // Puts the previous onChange back when the slot ends, even if a check returns early.
        struct Restore {
            SonorixApp& app;
            std::function<void(const ChangeEvent&)> previous;
            ~Restore() { app.onChange = previous; }
        } restore{*app_, app_->onChange};
        app_->onChange = [&](const ChangeEvent& change) { seen.push_back(change); };
        // Fifty identical EffectGroups notices and one Track notice for track 3 are sent from
        // another thread. Each distinct change should arrive once on the main thread, Track first,
        // as the checks below expect.
        std::thread([] {
            for (int i = 0; i < 50; ++i)
                notifyChange(ModelChange::EffectGroups);
            notifyChange(ModelChange::Track, 3);
        }).join();
        QTRY_VERIFY(seen.size() >= 2);
        // Three notice periods with nothing more arriving show that the duplicates were dropped
        // and not just delayed.
        QTest::qWait(3 * SonorixApp::kNoticeMs); // and nothing more comes
        QCOMPARE(seen.size(), std::size_t{2});
        QCOMPARE(seen[0], (ChangeEvent{ModelChange::Track, 3, {}}));
        QCOMPARE(seen[1], (ChangeEvent{ModelChange::EffectGroups, -1, {}}));
    }

    void statusBarFallsBackPartByPartAsItNarrows() {
        StatusParts bar;
        StatusValues values;
        values.song = 3, values.songs = 12;
        values.section = 1, values.sections = 4;
        values.sequence = 17, values.sequenceEntries = 120;
        values.block = 9, values.blocks = 64, values.blockName = "Verse with a long name";
        values.line = 33, values.lines = 128;
        values.track = 5, values.tracks = 16;
        values.page = 2, values.pages = 3;
        bar.setValues(values);
        bar.show();
        std::array<std::size_t, kStatusParts> previous{};
        // Widths go from wide to narrow. Each part shows form 0, the longest, at 4000 and form 3,
        // the shortest, at 40.
        for (const int width : {4000, 1400, 1000, 800, 600, 450, 300, 150, 40}) {
            bar.resize(width, 24);
            for (std::size_t i = 0; i < kStatusParts; ++i) {
                const auto part = static_cast<StatusPart>(i);
                const std::size_t form = formShown(bar, part, values);
                QVERIFY2(form < kStatusForms, qPrintable(bar.partText(part)));
                // What is shown fits the part as laid out (the bar's gaps
                // and margins included), unless even the shortest form does not.
                const auto* label = bar.findChildren<QLabel*>()[static_cast<qsizetype>(i)];
                // Only the shortest form may overflow its label. Every longer form shown must fit
                // the label's content width.
                if (form < kStatusForms - 1)
                    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                                 label->contentsRect().width(),
                             qPrintable(QStringLiteral("%1 at %2").arg(label->text()).arg(width)));
                // As the bar narrows, a part never goes back to a longer form.
                QVERIFY2(form >= previous[i], qPrintable(QString::number(width)));
                if (width == 4000) QCOMPARE(form, std::size_t{0});
                if (width == 40) QCOMPARE(form, std::size_t{3});
                previous[i] = form;
            }
        }
    }

    void boundSpinClampsRefusesWithStatusTextAndFollowsOtherThreads() {
        SettingsDialog dialog(QStringLiteral("Volume Echo"), window_.get());
        auto* spin = new QSpinBox(&dialog);
        // A writer with a rule of its own: only even distances.
        dialog.bindSpin(spin, optkey::VolumeEchoDistance, [](std::int32_t value) {
            if (value % 2 != 0) throw SetValInvalidRange("The distance must be even.");
            options().set(optkey::VolumeEchoDistance, value, true);
        });
        const std::int32_t opening = options().get(optkey::VolumeEchoDistance);
        dialog.openModeless();
        // bindSpin takes the spin box's range from the option, whose maximum is 16.
        QCOMPARE(spin->maximum(), 16); // the option's range

        // 99 is clamped by the spin box to 16, which the writer accepts.
        spin->setValue(99);
        QCOMPARE(options().get(optkey::VolumeEchoDistance), 16);
        // 5 is odd, so the writer throws SetValInvalidRange. The option keeps 16, the box is set
        // back to it and the error's text goes to the status bar.
        spin->setValue(5);
        QCOMPARE(options().get(optkey::VolumeEchoDistance), 16);
        QCOMPARE(spin->value(), 16); // the stored value is shown again
        QCOMPARE(sink_.statusTexts.back(), std::string("The distance must be even."));

        // A write from another thread reaches the box through a posted event, so it shows 8 only
        // once the main thread's event loop runs.
        std::thread([] { options().set(optkey::VolumeEchoDistance, 8); }).join();
        QCOMPARE(spin->value(), 16); // posted, not done on the other thread
        QTRY_COMPARE(spin->value(), 8);

        // Cancel restores the value the option had when the dialog opened.
        dialog.reject(); // Cancel: the value the dialog opened with comes back
        QCOMPARE(options().get(optkey::VolumeEchoDistance), opening);
    }

    void dialogPlaceSurvivesTheOptionsFile() {
        QTemporaryDir dir;
        SettingsDialog* dialog = window_->openDialog(cmd::KeyboardSettings);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QPoint origin = window_->geometry().topLeft();
        // The stored place is relative to the main window's top left, so a move to origin + (123,
        // 45) is stored as x 123 and y 45.
        dialog->move(origin + QPoint(123, 45));
        QTRY_COMPARE(options().dialogPositions().findByName("Keyboard Settings")->x, 123);
        QCOMPARE(options().dialogPositions().findByName("Keyboard Settings")->y, 45);
        dialog->close();

        // The place goes through writeFile and readFile into a fresh Options. A dialog never
        // moved, Display Settings, stays unplaced.
        const std::string path = dir.filePath(QStringLiteral("Sonorix.cfg")).toStdString();
        options().writeFile(path);
        Options reread;
        reread.readFile(path);
        const DialogPositionEntry* row = reread.dialogPositions().findByName("Keyboard Settings");
        QCOMPARE(row->x, 123);
        QCOMPARE(row->y, 45);
        QVERIFY(!reread.dialogPositions().findByName("Display Settings")->placed());

        // A dialog opened afterwards goes where it was.
        SettingsDialog again(QStringLiteral("Keyboard Settings"), window_.get());
        again.openModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.pos(), origin + QPoint(123, 45));
        again.close();
    }

    void helpOpensTheManualAtTheActiveWindowsPage() {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
        CommandRouter& commands = window_->commands();
        window_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window_.get());
        // With the main window active, Help Topics opens main-window.html.
        QVERIFY(commands.trigger(cmd::HelpTopics));
        QTRY_COMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened.last().fileName(), QStringLiteral("main-window.html"));

        SettingsDialog* dialog = window_->openDialog(cmd::KeyboardSettings);
        dialog->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        // F1 in an active dialog opens windows.html at the dialog's own fragment, and the file
        // must exist on disk.
        QTest::keyClick(dialog, Qt::Key_F1); // as the user asks for help there
        QTRY_COMPARE(browser.opened.size(), 2);
        QCOMPARE(browser.opened.last().fileName(), QStringLiteral("windows.html"));
        QCOMPARE(browser.opened.last().fragment(), QStringLiteral("keyboard-settings"));
        QVERIFY(QFileInfo::exists(browser.opened.last().toLocalFile()));
        dialog->close();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // A loader's progress notice stays while the import is leveled off the
    // main thread and goes when the module is in; other notices keep their
    // time.
    void progressNoticesEndWithTheLoad() {
        // The corpus path is relative to the working directory, and the slot is skipped where the
        // file is not found.
        const QString xm = QStringLiteral("../shared/corpus/xm_vodovod_walk.xm");
        if (!QFileInfo::exists(xm)) QSKIP("no corpus");
        const Module* before = &app_->module();
        window_->statusParts().notice(QStringLiteral("Loading XM module..."));
        // Returning with loading() true shows the load runs in the background. The old module
        // stays and the loader's notice remains shown.
        window_->openModule(xm, false);
        QVERIFY(window_->files().loading()); // the window goes on meanwhile
        QCOMPARE(&app_->module(), before);
        QCOMPARE(window_->statusParts().currentMessage(), QStringLiteral("Loading XM module..."));
        QTRY_VERIFY(!window_->files().loading());
        QCOMPARE(app_->module().currentSong().channels(), 8u);
        QVERIFY(window_->statusParts().currentMessage().isEmpty());
        window_->statusParts().notice(QStringLiteral("Saved tune.srx"));
        // progressDone clears only a progress notice, so an ordinary notice shown after the load
        // stays.
        window_->statusParts().progressDone();
        QCOMPARE(window_->statusParts().currentMessage(), QStringLiteral("Saved tune.srx"));
        // An empty module replaces the loaded one for the slots that follow.
        app_->replaceModule(std::make_unique<Module>(), {});
    }

    // Opening an imported module levels its song by loudness unless
    // "Misc Options: Level Imported Songs" is off.
    void openedImportsAreLeveledAsTheOptionSays() {
        const QString xm = QStringLiteral("../shared/corpus/xm_vodovod_walk.xm");
        if (!QFileInfo::exists(xm)) QSKIP("no corpus");
        // Loaded directly, the module keeps its format's own volume adjust, which is the figure
        // compared below.
        const LoadedModule format = loadModuleFile(xm.toStdString());
        const int formatLevel = format.module->currentSong().volumeAdjust();
        QCOMPARE(options().get(optkey::MiscLevelImportedSongs), 1);
        // A load cancelled while it levels leaves the module as it was.
        const Module* before = &app_->module();
        window_->statusParts().notice(QStringLiteral("Loading XM module..."));
        window_->openModule(xm, false);
        // Cancelling right after the start keeps the old module and clears the loading notice.
        window_->files().cancelLoad();
        QCOMPARE(&app_->module(), before);
        QVERIFY(window_->statusParts().currentMessage().isEmpty());
        window_->openModule(xm, false);
        QTRY_VERIFY(!window_->files().loading());
        // A quiet song: well above its format's level.
        QVERIFY(app_->module().currentSong().volumeAdjust() > formatLevel * 2);
        options().set(optkey::MiscLevelImportedSongs, 0);
        window_->openModule(xm, false);
        // With leveling off, openModule finishes the load before it returns.
        QVERIFY(!window_->files().loading()); // nothing to level: in at once
        QCOMPARE(app_->module().currentSong().volumeAdjust(), formatLevel);
        options().set(optkey::MiscLevelImportedSongs, 1);
        app_->replaceModule(std::make_unique<Module>(), {});
    }

    // The main window's place and size come back in the next run without
    // Save Settings (kept in the state folder), and windows opened without
    // a place of their own do not cover each other.
    void placesSurviveARestartWithoutSaveSettings() {
        // Kept places are read from the state folder before the window is placed.
        restoreKeptPlaces(); // as the program's start does
        window_->showNormal();
        window_->resize(700, 500);
        window_->move(40, 30);
        // QTRY waits until the main window's row in the window table records the new width.
        QTRY_COMPARE(options().windowPositions().findByNumber(WindowPositionTable::kMain)->width,
                     700);
        window_.reset(); // the program ends: the places are kept

        // The next run: the options file has no place for it.
        WindowPositionEntry* row =
            options().windowPositions().findByNumber(WindowPositionTable::kMain);
        *row = WindowPositionEntry{row->name, row->number};
        restoreKeptPlaces();
        QVERIFY(QTest::qWaitForWindowExposed(
            (window_ = std::make_unique<MainWindow>(*app_), window_->show(), window_.get())));
        QCOMPARE(window_->size(), QSize(700, 500));
        QCOMPARE(window_->pos(), QPoint(40, 30));

        SettingsDialog* first = window_->openDialog(cmd::DisplaySettings);
        SettingsDialog* second = window_->openDialog(cmd::MiscSettings);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        // Two dialogs with no stored place must not open at the same spot.
        QVERIFY(first->pos() != second->pos());
        first->close();
        second->close();
    }

    // The windows beside the main window (a row of the window table), the
    // editors and the dialogs (rows of the dialog table) all keep their
    // place through one adapter: moved, resized or maximised, they come
    // back so in the next main window.
    void everyKindOfWindowComesBackAsItWasLeft() {
        // Finds the instrument pool window among top-level widgets by its object name, or returns
        // null when it is not open.
        const auto pool = [] {
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown->objectName() == QStringLiteral("SorxInstrPoolWClass")) return shown;
            return static_cast<QWidget*>(nullptr);
        };
        const QPoint origin = window_->geometry().topLeft();
        QVERIFY(window_->commands().trigger(cmd::SampleEditor));
        QWidget* samples = sampleEditorWindow(*window_);
        QVERIFY(QTest::qWaitForWindowExposed(samples));
        samples->move(60, 70);
        samples->resize(700, 380);
        samples->close();
        QVERIFY(window_->commands().trigger(cmd::SynthEditor));
        QWidget* synth = &synthEditorWindow(*window_);
        QVERIFY(QTest::qWaitForWindowExposed(synth));
        // The synth editor's place is checked against the new main window's top left after the
        // restart.
        synth->move(origin + QPoint(31, 42));
        synth->close();
        QVERIFY(window_->commands().trigger(cmd::ToolInstrumentPool));
        QVERIFY(pool() != nullptr && QTest::qWaitForWindowExposed(pool()));
        pool()->showMaximized();
        // QTRY waits until the pool's row records it as maximised.
        QTRY_VERIFY(options()
                        .windowPositions()
                        .findByNumber(WindowPositionTable::kInstrumentPool)
                        ->maximised);
        pool()->close();

        // Destroying and rebuilding the main window stands in for the next run, and each window is
        // then reopened and compared.
        window_.reset();
        QVERIFY(QTest::qWaitForWindowExposed(
            (window_ = std::make_unique<MainWindow>(*app_), window_->show(), window_.get())));
        QVERIFY(window_->commands().trigger(cmd::SampleEditor));
        samples = sampleEditorWindow(*window_);
        QVERIFY(QTest::qWaitForWindowExposed(samples));
        QCOMPARE(samples->pos(), QPoint(60, 70));
        QCOMPARE(samples->size(), QSize(700, 380));
        samples->close();
        QVERIFY(window_->commands().trigger(cmd::SynthEditor));
        synth = &synthEditorWindow(*window_);
        QVERIFY(QTest::qWaitForWindowExposed(synth));
        QCOMPARE(synth->pos(), window_->geometry().topLeft() + QPoint(31, 42));
        synth->close();
        QVERIFY(window_->commands().trigger(cmd::ToolInstrumentPool));
        QVERIFY(pool() != nullptr && QTest::qWaitForWindowExposed(pool()));
        QVERIFY(pool()->isMaximized());
        pool()->showNormal();
        pool()->close();
    }

    void smoothingIsGreyedWhileSincInterpolationIsChosen() {
        const std::int32_t opening = options().get(optkey::PlaybackInterpolation);
        SettingsDialog* dialog = window_->openDialog(cmd::PlaybackSettings);
        QCheckBox* smoothing = nullptr;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("Smoothing")) smoothing = box;
        QVERIFY(smoothing != nullptr);
        // The check box is found by its text. Setting the option to 1 greys Smoothing and 0
        // enables it again, each taking effect after a posted update.
        options().set(optkey::PlaybackInterpolation, 1); // as Load Settings would
        QTRY_VERIFY(!smoothing->isEnabled());
        options().set(optkey::PlaybackInterpolation, 0);
        QTRY_VERIFY(smoothing->isEnabled());
        options().set(optkey::PlaybackInterpolation, opening);
        dialog->close();
    }

    void aDeviceThatFellBehindIsToldInTheStatusBar() {
        // The first refill comes 100 ms after the start, four regions past
        // the three written first: the device played stale sound.
        platform::audio::SimulatedAudioSystem sim;
        // The simulated system replaces the real one for this slot, and the previous one is put
        // back at the end.
        platform::audio::AudioSystem* previous = platform::audio::setAudioSystem(&sim);
        sim.setFirstCallbackDelay(98);
        app_->play(false, false);
        QVERIFY(app_->player().playing());
        // Advancing the simulated clock 200 ms lets the late first refill happen.
        sim.advance(200);
        QTRY_VERIFY(!sink_.statusTexts.empty());
        // One skip is reported with the text soundSkippedText(1) produces.
        QCOMPARE(sink_.statusTexts.back(), soundSkippedText(1));
        app_->stop();
        platform::audio::setAudioSystem(previous);
    }

    void autosaveIsWrittenAndOfferedAfterACrash() {
        app_->editor().perform(noteEdit(app_->module(), 44));
        // The autosave is written at once into the state folder set in initTestCase.
        window_->autosaveNow();
        const std::filesystem::path mine = window_->autosave().file();
        QVERIFY(std::filesystem::exists(mine));
        QVERIFY(mine.string().starts_with(stateDir_.path().toStdString()));

        // What a crashed run (a process that no longer exists) left behind.
        const std::filesystem::path left = mine.parent_path() / "autosave-2147480000.srx";
        // A copy under another process number stands in for the file a crashed run left.
        std::filesystem::copy_file(mine, left);
        sink_.answer = MessageResult::Ok;
        // Discarding with Ok leaves nothing unsaved, so this run's autosave is removed.
        window_->commands().trigger(cmd::New);
        QVERIFY(!std::filesystem::exists(mine)); // nothing unsaved any more

        sink_.shown.clear();
        sink_.answer = MessageResult::Yes;
        // Answering Yes loads the left file. Note 44 comes back as an unsaved change, the left
        // file is deleted and this run's autosave is written again.
        window_->offerRecovery();
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QVERIFY(sink_.shown[0].text.starts_with("Sonorix did not end properly last time."));
        QCOMPARE(app_->module().currentSong().block(0)->note(0, 0).note, 44);
        QVERIFY(app_->editor().modified());
        QVERIFY(!std::filesystem::exists(left));
        QVERIFY(std::filesystem::exists(mine)); // kept safe again at once

        sink_.shown.clear();
        window_->offerRecovery(); // nothing left over: no question
        QVERIFY(sink_.shown.empty());
    }

private:
    // The members are destroyed in reverse order: the window before the application and the sink
    // scope before its sink, with the state folder last.
    QTemporaryDir stateDir_;
    test::RecordingSink sink_;
    ScopedMessageSink sinkScope_{sink_};
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
