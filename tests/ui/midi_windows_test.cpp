// The MIDI windows driven as a user would under Qt's offscreen platform, on
// the recording MIDI system: its output ports keep what is sent, its input
// ports receive what the test injects.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "desktop_fixture.h"
#include "edit/module_editor.h"
#include "midi/input/midi_input.h"
#include "midi/messages/message_commands.h"
#include "midi/output/midi_output.h"
#include "midi/patch_names/patch_name_startup.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "platform/midi/recording_midi.h"
#include "recording_sink.h"
#include "shell/command_table.h"
#include "ui/command_router.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/midi/hex_view.h"
#include "ui/midi/message_editor.h"
#include "ui/midi/midi_windows.h"
#include "ui/midi/patch_names_window.h"
#include "ui/module_windows.h"
#include "ui/tracker/tracker_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>
#include <iterator>

using namespace sx;
using namespace sx::ui;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Looks up a descendant by object name and type and stops the whole run with qFatal when none
// matches, so callers can dereference the result without a check; a control with that name but
// another type counts as missing.
template <typename T> T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control %s", name);
    return found;
}

// Ampersands are removed before comparing, so a button labelled "&New Device" matches "New
// Device"; the first match in findChildren order wins, and no match ends the run.
QPushButton* buttonNamed(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == text) return button;
    qFatal("no button %s", qPrintable(text));
}

// setCurrentIndex alone does not emit activated, which Qt emits only for a user's pick, so the
// signal is emitted by hand to run the handlers a real selection would run.
void choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Binary mode keeps line endings as written, so two files can be compared byte for byte.
std::string fileText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// QtTest runs the slots in declaration order with init before each, so each test starts from a
// fresh one-message song, while the options, the app, the main window and the recording MIDI
// system carry over from test to test.
class MidiWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The XDG directories point into the temporary directory before the desktop starts, so
        // state and configuration land there; the quit test looks for the saved patch names under
        // config/sonorix.
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        // The recording system is installed before the app starts so the app uses it from the
        // beginning; the system it replaces is kept for cleanup.
        previousMidi_ = platform::midi::setMidiSystem(&midi_);
        QVERIFY(test::startDesktop(app_, window_));
        app_->midi().setGmWait(0);
    }

    void cleanupTestCase() {
        // The desktop is stopped while the recording system is still installed, and only then is
        // the previous system put back.
        test::stopDesktop(app_, window_);
        platform::midi::setMidiSystem(previousMidi_);
    }

    // A song with one message of 300 bytes.
    void init() {
        sink_.shown.clear();
        sink_.statusTexts.clear();
        auto module = std::make_unique<Module>();
        auto message = std::make_unique<MidiMessage>();
        Bytes bytes(300);
        // Each data byte is its index masked to 7 bits, so byte 1 is 0x01 and byte 2 is 0x02; only
        // the first and last bytes are status bytes, which the undo checks below depend on.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i & 0x7F);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        message->assign(bytes);
        message->setName("Dump");
        module->currentSong().appendMidiMessage(std::move(message));
        app_->replaceModule(std::move(module), {});
        // Cleared last, so anything sent while the module was replaced is not counted and each
        // test's sent messages start at zero.
        midi_.clear();
    }

    // The window is resized to two widths and the row length must match hexDumpBytesPerRow for the
    // characters that fit, growing with the width; the 8 pixels taken off the viewport width match
    // the 4-pixel margin the click below assumes on each side. QTRY_COMPARE waits because the
    // resize takes effect through the event loop.
    void theDumpFollowsTheWidthAndClicksFindTheirByte() {
        auto* editor = messageEditor();
        HexView& hex = editor->hexView();
        const int advance = hex.fontMetrics().horizontalAdvance(QLatin1Char('0'));
        std::uint32_t previous = 0;
        for (const int width : {800, 1200}) {
            editor->resize(width, 420);
            QTRY_COMPARE(editor->width(), width);
            const int characters = (hex.viewport()->width() - 8) / advance;
            QCOMPARE(hex.bytesPerRow(), hexDumpBytesPerRow(static_cast<std::uint32_t>(characters)));
            QVERIFY(hex.bytesPerRow() > previous);
            previous = hex.bytesPerRow();
        }
        // A click on the low digit of the second row's third byte.
        const std::uint32_t perRow = hex.bytesPerRow();
        const int lineHeight = hex.fontMetrics().lineSpacing();
        // In the layout the test assumes, the first byte starts after a 4-pixel margin and 8
        // characters, and each byte takes 3 characters; 3 * 2 skips bytes 0 and 1, the extra 1
        // passes byte 2's high digit, and half a character lands in the middle of the low digit.
        // The y offset is the middle of the second row.
        const QPoint at(4 + (8 + 3 * 2 + 1) * advance + advance / 2,
                        4 + lineHeight + lineHeight / 2);
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(hex.editor().caret(), perRow + 2);
        QCOMPARE(hex.editor().digit(), 1);
    }

    void typedDigitsOverwriteAndCtrlZRestores() {
        auto* editor = messageEditor();
        HexView& hex = editor->hexView();
        hex.setFocus();
        // Two digits make a whole byte: "7e" sets byte 1 to 0x7E, keeps the length at 300 and
        // leaves the caret on byte 2.
        QTest::keyClick(&hex, Qt::Key_Right, Qt::ControlModifier); // on to byte 1
        QTest::keyClicks(&hex, "7e");
        QCOMPARE(message().byte(1), std::uint8_t{0x7E});
        QCOMPARE(message().length(), 300u);
        QCOMPARE(hex.editor().caret(), 2u);
        QTest::keyClick(&hex, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(message().byte(1), std::uint8_t{0x01});
        // Insert switches to insertion: the bytes typed go in before.
        QTest::keyClick(&hex, Qt::Key_Insert);
        QTest::keyClicks(&hex, "1234");
        // Inserting "1234" at byte 2 adds 0x12 and 0x34, so the old byte 2 (0x02) moves to index
        // 4.
        QCOMPARE(message().length(), 302u);
        QCOMPARE(message().byte(2), std::uint8_t{0x12});
        QCOMPARE(message().byte(4), std::uint8_t{0x02});
        QTest::keyClick(&hex, Qt::Key_Backspace);
        QCOMPARE(message().length(), 301u);
        QTest::keyClick(&hex, Qt::Key_Z, Qt::ControlModifier);
        // The first undo brings back the byte Backspace removed (302), the second takes both
        // inserted bytes away at once (300), so the typed insertion is a single undo step.
        QTest::keyClick(&hex, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(message().length(), 300u);
        // Back to overwriting, for the editor that later tests reopen.
        QTest::keyClick(&hex, Qt::Key_Insert);
        // The name goes through the edit layer too.
        auto* name = child<QLineEdit>(editor, "name");
        name->setText(QStringLiteral("Reverb Setup"));
        // setText does not emit editingFinished, so it is emitted here to commit the name as
        // leaving the field would.
        emit name->editingFinished();
        QCOMPARE(message().name(), std::string("Reverb Setup"));
        QCOMPARE(std::string(app_->editor().undoName()), std::string("Rename MIDI Message"));
    }

    void aCapturedDumpBecomesANewMessageWithExactlyItsBytes() {
        options().set(optkey::MidiInputPort, 1);
        options().set(optkey::MidiInputActive, 1);
        options().set(optkey::MidiMessageEditorAutoTerminateCapture, 1);
        auto* editor = messageEditor();
        auto* capture = child<QPushButton>(editor, "capture");
        // The button is enabled only while MIDI input is active, which the options above switch
        // on; the last lines check it is disabled again once input is off.
        QTRY_VERIFY(capture->isEnabled());
        capture->click();
        QVERIFY(editor->capturing());
        // A dump in two pieces, as a port may deliver it, then another.
        const Bytes dump = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
        QVERIFY(midi_.inject(1, std::span(dump).first(4)));
        // The dump arrives split after its fourth byte, so the capture has to join the pieces; the
        // result must be the eleven bytes exactly, as a second message that becomes the current
        // one.
        QVERIFY(midi_.inject(1, std::span(dump).subspan(4)));
        const Song& song = app_->module().currentSong();
        QTRY_COMPARE(song.midiMessages().count(), std::size_t{2});
        QCOMPARE(song.midiMessages().get(1)->data(), dump);
        QCOMPARE(song.currentMidiMessage(), std::size_t{1});
        QTRY_VERIFY(!capture->isChecked()); // auto-terminated
        QVERIFY(!editor->capturing());
        QVERIFY(midi_.inject(1, Bytes{0xF0, 0x01, 0xF7}));
        // No state change is expected here, so a fixed wait gives the injected message time to
        // arrive before checking it was not taken.
        QTest::qWait(50);
        QCOMPARE(song.midiMessages().count(), std::size_t{2});
        QCOMPARE(child<QTreeWidget>(editor, "messages")->topLevelItemCount(), 2);
        // One undo step takes it away.
        QTest::keyClick(&editor->hexView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(song.midiMessages().count(), std::size_t{1});
        options().set(optkey::MidiInputActive, 0);
        QTRY_VERIFY(!capture->isEnabled());
    }

    void sendDeliversTheBytesInOrder() {
        // Sending needs MIDI active and an output port; the combo box is checked to follow the
        // option before Send is clicked.
        QVERIFY(app_->midi().setMidiActive(true, &app_->module()));
        options().set(optkey::MidiMessageEditorOutputPort, 1);
        auto* editor = messageEditor();
        QTRY_VERIFY(child<QPushButton>(editor, "send")->isEnabled());
        QTRY_COMPARE(child<QComboBox>(editor, "outputPort")->currentIndex(), 1);
        child<QPushButton>(editor, "send")->click();
        QTRY_COMPARE(midi_.messages().size(), std::size_t{1});
        const platform::midi::RecordedMessage sent = midi_.messages().front();
        QCOMPARE(sent.device, std::size_t{1});
        QVERIFY(sent.isLong);
        QCOMPARE(sent.bytes, message().data());
        // Device 1 is the recording system's second port, named "Recorder B" in its list, and the
        // whole 300-byte message goes as one long message.
        QCOMPARE(sink_.statusTexts.back(), std::string("Sent 300 bytes to Recorder B."));
        // With MIDI off the status line says why nothing went.
        app_->midi().setMidiActive(false, nullptr);
        child<QPushButton>(editor, "send")->click();
        QCOMPARE(sink_.statusTexts.back(),
                 std::string("MIDI message not sent: MIDI Active is off (MIDI menu)."));
        // Still one recorded message: the refused send reached no port.
        QCOMPARE(midi_.messages().size(), std::size_t{1});
    }

    // Typing through the window as the manual says, with Edit on: Enter
    // takes a field's text and the window stays; a key none of its
    // controls uses is heard, and never written into the song.
    // Alt and a letter reaches one control in each of the instrument and
    // MIDI windows.
    void eachWindowsControlsHaveLettersOfTheirOwn() {
        for (const CommandId id :
             {cmd::MidiPatchNames, cmd::MidiSettings, cmd::MidiMessageEditor}) {
            // These three are opened with openMidiWindow; a failure names the window title and
            // every clash found.
            QWidget* window = openMidiWindow(*window_, id);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QStringList clashes = test::mnemonicClashes(window);
            QVERIFY2(clashes.isEmpty(),
                     qPrintable(window->windowTitle() + u':' + clashes.join(u'\n')));
            window->close();
        }
        for (const CommandId id : {cmd::InstrumentProperties, cmd::SynthEditor}) {
            window_->commands().trigger(id);
            QWidget* window = QApplication::activeModalWidget();
            // Any visible top-level window other than the main one replaces the modal widget, and
            // the last such in Qt's list wins; the MIDI windows closed above are no longer
            // visible.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != window_.get()) window = top;
            QVERIFY(window != nullptr);
            const QStringList clashes = test::mnemonicClashes(window);
            QVERIFY2(clashes.isEmpty(),
                     qPrintable(window->windowTitle() + u':' + clashes.join(u'\n')));
            window->close();
        }
    }

    void enterTakesAFieldAndNoKeyReachesTheSong() {
        // The user list is emptied so the device made below is item 0.
        patchNameSet().user.clear();
        // With Edit on, a key that reached the tracker would be entered into the song; the undo
        // count taken next shows whether anything was.
        options().set(optkey::ToolbarEdit, 1);
        app_->liveModule().instrument(0).setMidiChannel(1);
        app_->liveModule().selectInstrument(0);
        const std::size_t steps = app_->editor().history().undoSteps();
        auto* window = openMidiWindow(*window_, cmd::MidiPatchNames);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        buttonNamed(window, QStringLiteral("New Device"))->click();
        auto* name = child<QLineEdit>(window, "deviceName");
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Studio Synth"));
        QTest::keyClick(name, Qt::Key_Return);
        // Return takes the device name without closing the window.
        QVERIFY(window->isVisible());
        QVERIFY(child<QListWidget>(window, "devices")
                    ->item(0)
                    ->text()
                    .startsWith(QStringLiteral("Studio Synth")));
        choose(child<QComboBox>(window, "nameType"), 3);
        auto* patch = child<QLineEdit>(window, "patchName");
        for (const QString& typed : {QStringLiteral("Warm Pad"), QStringLiteral("Bright Bell")}) {
            QTest::keyClicks(patch, typed);
            // Each Enter takes the text and moves on to the next preset, so the second name lands
            // on item 1.
            QTest::keyClick(patch, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(window->isVisible());
        }
        QCOMPARE(child<QTreeWidget>(window, "patches")->topLevelItem(1)->text(1),
                 QStringLiteral("Bright Bell"));
        // Letters on a control that takes none: heard, not entered.
        auto* channel = child<QCheckBox>(window, "channel2");
        channel->setFocus();
        const int line = window_->tracker().entry().line();
        // Letters, Delete and Down go to a check box, which uses none of them; the tracker line
        // and undo count must not change and the window must stay open.
        QTest::keyClicks(channel, QStringLiteral("zxc"));
        QTest::keyClick(channel, Qt::Key_Delete);
        QTest::keyClick(channel, Qt::Key_Down);
        QCOMPARE(window_->tracker().entry().line(), line);
        QCOMPARE(app_->editor().history().undoSteps(), steps);
        QVERIFY(window->isVisible());
        // Escape is the one key here that closes the window.
        QTest::keyClick(channel, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // Edit and the channel are put back for the following tests.
        options().set(optkey::ToolbarEdit, 0);
        app_->liveModule().instrument(0).setMidiChannel(0);
    }

    void thePatchNamesWindowEditsABankAndInstrumentsFollowAtOnce() {
        patchNameSet().user.clear();
        // A MIDI instrument on "Recorder B", channel 3, bank 7, preset 5.
        Instrument& instrument = app_->liveModule().instrument(0);
        instrument.setMidiChannel(3);
        instrument.setMidiPort(1);
        instrument.setMidiBank(7);
        instrument.setMidiPreset(5);
        app_->liveModule().selectInstrument(0);
        QWidget* properties = window_->moduleWindows().open(cmd::InstrumentProperties);
        auto* patchLabel = child<QLabel>(properties, "patch");
        // "-" is shown while no patch name matches the instrument.
        QCOMPARE(patchLabel->text(), QStringLiteral("-"));

        auto* window = openMidiWindow(*window_, cmd::MidiPatchNames);
        auto* port = child<QComboBox>(window, "port");
        QTRY_COMPARE(port->count(), 2); // the system's ports, listed
        buttonNamed(window, QStringLiteral("New Device"))->click();
        // "Device 1/1" confirms the list, cleared above, now holds only the new device.
        QCOMPARE(child<QLabel>(window, "devicePosition")->text(), QStringLiteral("Device 1/1"));
        choose(port, 1);
        choose(child<QComboBox>(window, "nameType"), 3); // User Defined: one bank
        auto* number = child<QSpinBox>(window, "bankNumber");
        number->setValue(7);
        auto* patches = child<QTreeWidget>(window, "patches");
        // Rows are zero-based while presets are numbered from 1, so row 4 is preset 5, the
        // instrument's preset.
        patches->setCurrentItem(patches->topLevelItem(4)); // preset 005
        auto* field = child<QLineEdit>(window, "patchName");
        field->setText(QStringLiteral("Glass Pad"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(patches->topLevelItem(4)->text(1), QStringLiteral("Glass Pad"));
        QCOMPARE(patches->currentItem(), patches->topLevelItem(5)); // on to the next preset

        const PatchNameSet& names = patchNameSet();
        // The lookup uses the same port, channel, bank and preset as the instrument, so the
        // properties window's label changes at once without being reopened.
        QCOMPARE(patchName(names.user, names.banks, {"Recorder B", 3, 7, 5}),
                 std::string("Glass Pad"));
        QCOMPARE(patchLabel->text(), QStringLiteral("Glass Pad"));
        // A name edited in the list itself counts as well.
        patches->topLevelItem(4)->setText(1, QStringLiteral("Glass Bell"));
        QCOMPARE(patchLabel->text(), QStringLiteral("Glass Bell"));
        // Channel 3 off: the device no longer answers there.
        child<QCheckBox>(window, "channel3")->click();
        // With channel 3 unticked the device no longer matches the instrument, and the label falls
        // back to "-".
        QCOMPARE(patchLabel->text(), QStringLiteral("-"));
        QVERIFY(window->isWindowModified());
        QVERIFY(patchNamesUnsaved());
        window->close();
        properties->close();
        instrument.setMidiChannel(0);

        // Quitting with unsaved patch names asks; Cancel stays, Yes saves.
        const QString file = dir_.filePath(QStringLiteral("config/sonorix/PatchNames.txt"));
        sink_.answer = MessageResult::Cancel;
        QCloseEvent stay;
        // A QCloseEvent starts accepted, so an event no longer accepted after sending shows the
        // main window turned the quit down after the Cancel answer, without writing the file.
        QApplication::sendEvent(window_.get(), &stay);
        QVERIFY(!stay.isAccepted());
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QCOMPARE(sink_.shown[0].text,
                 std::string("The MIDI patch names have changed.\nSave them before quitting?"));
        QVERIFY(!QFile::exists(file));
        sink_.answer = MessageResult::Yes;
        QCloseEvent leave;
        QApplication::sendEvent(window_.get(), &leave);
        // With Yes the quit goes on and the file written under the temporary configuration
        // directory must load back equal to the list in memory.
        QVERIFY(leave.isAccepted());
        QVERIFY(!patchNamesUnsaved());
        PatchNameList saved;
        loadPatchNames(saved, file.toStdString(), false);
        QVERIFY(saved == patchNameSet().user);
        sink_.answer = MessageResult::Yes;
    }

    void loadAndSaveGiveWhatTheLibraryGives() {
        // A list written by the library, read and written by the window.
        PatchNameList written;
        PatchDevice gm;
        gm.name = "Rack";
        gm.port = "Recorder A";
        // Bits 0 and 9 are set, which are channels 1 and 10, as the device list shows below;
        // 0xFFFF sets all 16.
        gm.channels = 0x0201;
        gm.type = PatchNameType::GM;
        PatchDevice own;
        own.name = "Synth";
        own.port = "Recorder B";
        own.channels = 0xFFFF;
        own.type = PatchNameType::UserDefined;
        own.banks.resize(2);
        own.banks[0].name = "Keys";
        own.banks[1].name = "Pads";
        own.banks[1].mapping = 129;
        own.banks[1].names.setName(128, "Last Pad");
        written.devices() = {gm, own};
        const QString first = dir_.filePath(QStringLiteral("first.txt"));
        const QString second = dir_.filePath(QStringLiteral("second.txt"));
        // The file is written by the library, not the window, so the comparisons below measure the
        // window against the library.
        savePatchNames(written, first.toStdString());

        auto* window = static_cast<SettingsDialog*>(openMidiWindow(*window_, cmd::MidiPatchNames));
        loadPatchNamesFile(window, first, false);
        QVERIFY(patchNameSet().user == written);
        QVERIFY(!patchNamesUnsaved());
        QCOMPARE(child<QListWidget>(window, "devices")->count(), 2);
        QCOMPARE(child<QListWidget>(window, "devices")->item(0)->text(),
                 QStringLiteral("Rack (Ch 1,10)"));
        savePatchNamesFile(window, second);
        // Saving what was loaded must give the same bytes as the library's file.
        QCOMPARE(fileText(second), fileText(first));
        // Merging adds the file's devices after the ones in memory.
        loadPatchNamesFile(window, first, true);
        // Merging the same two devices again gives 2 + 2 = 4 and marks the names unsaved, unlike
        // the plain load above.
        QCOMPARE(patchNameSet().user.devices().size(), std::size_t{4});
        QVERIFY(patchNamesUnsaved());
        window->close();
        patchNameSet().user.clear();
    }

    void theSettingsListThePortsAndARefusedPortKeepsItsValue() {
        options().set(optkey::MidiGmPort, 0);
        auto* dialog = openMidiWindow(*window_, cmd::MidiSettings);
        auto* gm = child<QComboBox>(dialog, "gmPort");
        QTRY_VERIFY(gm->isEnabled());
        QCOMPARE(gm->count(), 2);
        QCOMPARE(gm->itemText(1), QStringLiteral("Recorder B"));
        choose(gm, 1);
        QCOMPARE(options().get(optkey::MidiGmPort), 1);
        auto* input = child<QComboBox>(dialog, "inputPort");
        // QTRY because the input ports are listed off the main thread and the box is enabled only
        // when they arrive.
        QTRY_VERIFY(input->isEnabled()); // listed off the main thread
        QCOMPARE(input->itemText(0), QStringLiteral("Keyboard A"));
        // The port goes away behind the dialog's back: choosing it is refused.
        choose(gm, 0);
        midi_.setDeviceNames({"Recorder A"});
        app_->midi().updateDevices(app_->midi().listDevices(), &app_->module());
        // The vanished port is put back in the box so index 1 can still be picked; the option, the
        // selection and the status line show the refusal.
        gm->addItem(QStringLiteral("Recorder B")); // the list the user still sees
        choose(gm, 1);
        QCOMPARE(options().get(optkey::MidiGmPort), 0);
        QCOMPARE(gm->currentIndex(), 0);
        QCOMPARE(sink_.statusTexts.back(), std::string("That MIDI port is not there any more."));
        dialog->close();
        midi_.setDeviceNames({"Recorder A", "Recorder B"});
        // Both ports are restored for later tests.
        app_->midi().updateDevices(app_->midi().listDevices(), &app_->module());
    }

    void theMidiMenuSwitchesInputAndMapper() {
        CommandRouter& commands = window_->commands();
        options().set(optkey::MidiInputActive, 0);
        QVERIFY(commands.trigger(cmd::InputActive));
        QCOMPARE(options().get(optkey::MidiInputActive), 1);
        // The menu mark follows the option through the event loop, hence QTRY.
        QTRY_VERIFY(commands.action(cmd::InputActive)->isChecked());
        QVERIFY(commands.trigger(cmd::InputActive));
        QTRY_VERIFY(!commands.action(cmd::InputActive)->isChecked());

        // Use MIDI Mapper plays everything on the GM port, and follows it.
        options().set(optkey::MidiGmPort, 1);
        QVERIFY(app_->midi().setMidiActive(true, &app_->module()));
        QVERIFY(commands.trigger(cmd::UseMidiMapper));
        // With the mapper on only the GM port is open, and changing the GM port moves it, from
        // device 1 to device 0.
        QCOMPARE(midi_.openDevices(), std::set<std::size_t>{1});
        options().set(optkey::MidiGmPort, 0);
        QTRY_COMPARE(midi_.openDevices(), std::set<std::size_t>{0});
        // The second trigger switches the mapper off before MIDI goes off.
        QVERIFY(commands.trigger(cmd::UseMidiMapper));
        app_->midi().setMidiActive(false, nullptr);
    }

    // The MIDI menu's marks show whether the ports are open, not what was
    // asked for: a port that fails leaves its mark off (the status line says
    // why), and choosing the command again tries it again.
    void theMidiMarksFollowThePortsNotTheWish() {
        CommandRouter& commands = window_->commands();
        options().set(optkey::MidiInputActive, 0);
        options().set(optkey::MidiInputPort, 2);
        // Port 2 is made to fail, so the option turns on while the port stays closed.
        midi_.refuseOpenInput(2);
        QVERIFY(commands.trigger(cmd::InputActive));
        QCOMPARE(options().get(optkey::MidiInputActive), 1);
        QCOMPARE(sink_.statusTexts.back(), std::string(MidiInput::kOpenFailedText));
        // Lets queued updates reach the menu before checking that the mark stays off.
        QCoreApplication::processEvents();
        QVERIFY(!commands.action(cmd::InputActive)->isChecked());
        sink_.statusTexts.clear();
        QVERIFY(commands.trigger(cmd::InputActive)); // tried again, failed again
        // Exactly one new status text: the second attempt failed once more and said so once.
        QCOMPARE(sink_.statusTexts.size(), std::size_t{1});
        QVERIFY(!commands.action(cmd::InputActive)->isChecked());
        options().set(optkey::MidiInputPort, 1); // a port that opens
        // Pointing the option at port 1, which opens, is enough for the mark to come on.
        QTRY_VERIFY(commands.action(cmd::InputActive)->isChecked());
        options().set(optkey::MidiInputActive, 0);
        QTRY_VERIFY(!commands.action(cmd::InputActive)->isChecked());
    }

private:
    // The cast relies on openMidiWindow giving a MessageEditorWindow for this command; a window
    // not exposed in time only warns, and the pointer is returned anyway.
    MessageEditorWindow* messageEditor() {
        auto* editor =
            static_cast<MessageEditorWindow*>(openMidiWindow(*window_, cmd::MidiMessageEditor));
        if (!QTest::qWaitForWindowExposed(editor)) qWarning("the editor is not shown");
        return editor;
    }
    // The current song's current message: the 300-byte one from init, unless a capture made
    // another one current.
    const MidiMessage& message() {
        const Song& song = app_->module().currentSong();
        return *song.midiMessages().get(song.currentMidiMessage());
    }

    // The temporary directory holding state, configuration and the patch name files.
    QTemporaryDir dir_;
    test::RecordingSink sink_;
    // Members are built in declaration order, so the sink exists before this scope takes it and
    // outlives it.
    ScopedMessageSink sinkScope_{sink_};
    // Declared before app_ and window_, which are destroyed first, so the app never outlives the
    // system it uses.
    platform::midi::RecordingMidiSystem midi_;
    platform::midi::MidiSystem* previousMidi_ = nullptr;
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
};

// QTEST_MAIN supplies main, creates the application object and runs the slots above.
QTEST_MAIN(MidiWindowsTest)
#include "midi_windows_test.moc"
