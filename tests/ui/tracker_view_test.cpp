// The tracker view and the editing tools' windows under Qt's offscreen
// platform, driven with key events that carry native scan codes (X11's
// evdev code + 8), mouse events and the windows' own controls.

#include "desktop_fixture.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "files/import/tracker_importers.h"
#include "model/block.h"
#include "model/change_notifier.h"
#include "model/module.h"
#include "model/sample_data.h"
#include "model/song.h"
#include "platform/audio/simulated_audio.h"
#include "platform/midi/recording_midi.h"
#include "player/player.h"
#include "shell/command_table.h"
#include "tracker_editing/command_selector.h"
#include "tracker_editing/note_keys.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/dialog_registry.h"
#include "ui/main_window.h"
#include "ui/qt_message_sink.h"
#include "ui/startup.h"
#include "ui/status_parts.h"
#include "ui/tools/cell_controls.h"
#include "ui/tools/tool_dialogs.h"
#include "ui/tools/tool_windows.h"
#include "ui/tools/track_properties.h"
#include "ui/tracker/key_translation.h"
#include "ui/tracker/track_header.h"
#include "ui/tracker/tracker_view.h"

#include <QAction>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace sx;
using namespace sx::ui;

namespace {

constexpr std::uint32_t kEvdev = 8;

// A key as a layout reports it: the physical key (set-1 code) and what the
// layout makes of it.
void press(QWidget* target, std::uint16_t position, Qt::Key reported, const QString& text,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, reported, modifiers, position + kEvdev, 0, 0, text, repeat);
    QApplication::sendEvent(target, &event);
}

void release(QWidget* target, std::uint16_t position, Qt::Key reported, const QString& text,
             bool repeat = false) {
    QKeyEvent event(QEvent::KeyRelease, reported, Qt::NoModifier, position + kEvdev, 0, 0, text,
                    repeat);
    QApplication::sendEvent(target, &event);
}

const Block& currentBlock(SonorixApp& app) {
    const Song& song = app.module().currentSong();
    return *song.block(song.position().block());
}

void setLine(SonorixApp& app, int line) {
    Song& song = app.liveModule().currentSong();
    auto lock = song.position().lock();
    song.position().setLine(line);
}

} // namespace

class TrackerViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(stateDir_.isValid());
        qputenv("XDG_STATE_HOME", stateDir_.path().toLocal8Bit());
        previousMidi_ = platform::midi::setMidiSystem(&midi_);
        QVERIFY(test::startDesktop(app_, window_));
        sink_.setOwner(window_.get());
        sink_.setStatusTarget([this](const QString& text) { window_->statusParts().notice(text); });
        window_->resize(1000, 700);
    }

    void cleanupTestCase() {
        sink_.setStatusTarget({});
        test::stopDesktop(app_, window_);
        platform::midi::setMidiSystem(previousMidi_);
    }

    void init() {
        app_->replaceModule(std::make_unique<Module>(), {});
        tracker().cursorChanged();
        for (const std::uint32_t key :
             {optkey::ToolbarEdit, optkey::ToolbarChord, optkey::ToolbarSpacing,
              optkey::KeyboardAdvanceWithSound, optkey::KeyboardPolyphonicPlay})
            options().set(key, 0);
        options().set(optkey::KeyboardAdvanceDownNotes, 1);
        options().set(optkey::KeyboardOctaves, 1);
        tracker().setFocus();
    }

    // The same physical keys give the same notes whatever character the
    // layout puts on them.
    void notesFollowKeyPositionsOnEveryLayout() {
        options().set(optkey::ToolbarEdit, 1);
        struct Case {
            const char* layout;
            std::uint16_t position;
            Qt::Key reported;
            const char* text;
            std::uint8_t note; // octave 1: offset + 13
        };
        const Case cases[] = {
            {"QWERTY Z", 0x2C, Qt::Key_Z, "z", 13},
            {"AZERTY W on Z", 0x2C, Qt::Key_W, "w", 13},
            {"QWERTZ Y on Z", 0x2C, Qt::Key_Y, "y", 13},
            {"Dvorak ; on Z", 0x2C, Qt::Key_Semicolon, ";", 13},
            {"AZERTY A on Q", 0x10, Qt::Key_A, "a", 25},
            {"Dvorak ' on Q", 0x10, Qt::Key_Apostrophe, "'", 25},
            {"AZERTY \u00e9 on 2", 0x03, Qt::Key_Eacute, "\u00e9", 26},
            {"Dvorak O on S", 0x1F, Qt::Key_O, "o", 14},
        };
        int line = 0;
        for (const Case& c : cases) {
            press(&tracker(), c.position, c.reported, QString::fromUtf8(c.text));
            QCOMPARE(currentBlock(*app_).note(line, 0).note, c.note);
            ++line;
            QCOMPARE(app_->module().currentSong().position().line(), line);
        }
        // Without a scan code (another platform), the US-QWERTY table places
        // the key.
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&tracker(), &plain);
        QCOMPARE(currentBlock(*app_).note(line, 0).note, 15);
        // Each entry is one undo step with its name.
        QCOMPARE(app_->editor().undoName(), std::string_view("Note Entry"));
    }

    void keyTranslationByPosition_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("native");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("character");
        QTest::newRow("grave is spacing")
            << int(Qt::Key_twosuperior) << 0x29 << false << int(Key::Spacing) << 0 << 0;
        QTest::newRow("keypad 7, NumLock off")
            << int(Qt::Key_Home) << 0x47 << true << int(Key::KeypadDigit) << 7 << 0;
        QTest::newRow("keypad 0") << int(Qt::Key_0) << 0x52 << true << int(Key::KeypadDigit) << 0
                                  << 0;
        QTest::newRow("keypad star")
            << int(Qt::Key_Asterisk) << 0x37 << true << int(Key::KeypadStar) << 0 << 0;
        QTest::newRow("cursor Home is no keypad key")
            << int(Qt::Key_Home) << 0x66 << false << int(Key::Other) << 0 << 0;
        QTest::newRow("AZERTY digit row by position")
            << int(Qt::Key_Ampersand) << 0x02 << false << int(Key::Other) << 0 << int('1');
        QTest::newRow("F3") << int(Qt::Key_F3) << 0x3D << false << int(Key::Function) << 3 << 0;
    }

    void keyTranslationByPosition() {
        QFETCH(int, qtKey);
        QFETCH(int, native);
        QFETCH(bool, keypad);
        QFETCH(int, key);
        QFETCH(int, number);
        QFETCH(int, character);
        const QKeyEvent event(QEvent::KeyPress, qtKey, keypad ? Qt::KeypadModifier : Qt::NoModifier,
                              static_cast<quint32>(native) + kEvdev, 0, 0);
        const KeyEvent translated = translateKey(event, ControlKeys{});
        QCOMPARE(int(translated.key), key);
        QCOMPARE(translated.number, number);
        QCOMPARE(int(translated.character), character);
    }

    // Qt repeats the release with each repeated press of a held key: a
    // held chord survives them and ends on the real release.
    void heldChordSurvivesAutoRepeat() {
        options().set(optkey::ToolbarEdit, 1);
        options().set(optkey::ToolbarChord, 1);
        setLine(*app_, 4);
        tracker().cursorChanged();
        press(&tracker(), 0x2C, Qt::Key_Z, QStringLiteral("z"));
        press(&tracker(), 0x2E, Qt::Key_C, QStringLiteral("c"));
        for (int i = 0; i < 3; ++i) {
            release(&tracker(), 0x2C, Qt::Key_Z, QStringLiteral("z"), true);
            press(&tracker(), 0x2C, Qt::Key_Z, QStringLiteral("z"), Qt::NoModifier, true);
        }
        QVERIFY(tracker().entry().chordActive());
        press(&tracker(), 0x2F, Qt::Key_V, QStringLiteral("v"));
        const Block& block = currentBlock(*app_);
        QCOMPARE(block.note(4, 0).note, 13);
        QCOMPARE(block.note(4, 1).note, 17);
        QCOMPARE(block.note(4, 2).note, 18);
        QCOMPARE(block.note(4, 3).note, 0); // repeats wrote nothing
        release(&tracker(), 0x2C, Qt::Key_Z, QStringLiteral("z"));
        QVERIFY(!tracker().entry().chordActive());
        QCOMPARE(tracker().entry().track(), 0);
        QCOMPARE(app_->module().currentSong().position().line(), 5);
    }

    // A drag selects whole cells; with Alt, or with the middle button, the
    // part under the press.
    void dragsSelectCellsOrParts() {
        TrackerView& view = tracker();
        const TrackerLayout& layout = view.layout();
        const QRect first = view.cellRect(view.topLine() + view.entry().line() - view.topLine(), 0);
        const QPoint notePart = first.topLeft() + QPoint(layout.charWidth, layout.lineHeight / 2);
        const QPoint commandPart =
            first.topLeft() +
            QPoint(layout.field(TrackerLayout::Field::Command).x + 2, layout.lineHeight / 2);
        const QPoint twoOnTwo = QPoint(layout.trackWidth() * 2, 2 * layout.lineHeight);
        struct Case {
            QPoint from;
            Qt::MouseButton button;
            Qt::KeyboardModifiers modifiers;
            PartMode part;
        };
        const Case cases[] = {
            {notePart, Qt::LeftButton, Qt::NoModifier, PartMode::Whole},
            {notePart, Qt::LeftButton, Qt::AltModifier, PartMode::Notes},
            {commandPart, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, PartMode::Commands},
            {commandPart, Qt::MiddleButton, Qt::NoModifier, PartMode::Commands},
        };
        for (const Case& c : cases) {
            QTest::mousePress(view.viewport(), c.button, c.modifiers, c.from);
            QMouseEvent move(QEvent::MouseMove, c.from + twoOnTwo,
                             view.viewport()->mapToGlobal(c.from + twoOnTwo), Qt::NoButton,
                             c.button, c.modifiers);
            QApplication::sendEvent(view.viewport(), &move);
            QTest::mouseRelease(view.viewport(), c.button, c.modifiers, c.from + twoOnTwo);
            const Selection& s = view.selection();
            QVERIFY(s.present);
            QCOMPARE(s.part, c.part);
            QCOMPARE(s.tracks(), 3);
            QCOMPARE(s.lines(), 3);
        }
        // The selection keys grow it from where the drag ended, as in a text
        // selection: one line more below, the start kept.
        const Selection dragged = view.selection();
        QTest::keyClick(&view, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(view.selection().firstLine, dragged.firstLine);
        QCOMPARE(view.selection().lastLine, dragged.lastLine + 1);
        QCOMPARE(view.selection().tracks(), 3);
        // A plain click removes it and places the cursor.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, commandPart + twoOnTwo);
        QVERIFY(!view.selection().present);
        QCOMPARE(view.entry().track(), 2);
        QVERIFY(view.entry().column() >= 3);
    }

    void noticesReachTheStatusBar() {
        QVERIFY(!tracker().selection().present);
        QVERIFY(window_->commands().trigger(cmd::SpreadSelection));
        QCOMPARE(window_->statusParts().currentMessage(), QStringLiteral("No selection."));
        FindReplaceDialog* find = findDialog();
        MaskedCell source;
        source.note.note = 99; // nowhere in a new module
        find->source()->setCell(source);
        app_->clipboards().findSource = source;
        find->find(true);
        QCOMPARE(window_->statusParts().currentMessage(), QStringLiteral("No match found."));
        find->close();
    }

    void slideSelectorKeepsStartAndEndInStep() {
        auto* dialog =
            static_cast<GenerateSlideDialog*>(openToolWindow(*window_, cmd::GenerateSlides));
        QVERIFY(dialog != nullptr);
        QComboBox* start = dialog->start()->commandList();
        for (const int row : {5, 12, 5}) {
            start->setCurrentIndex(row);
            emit start->activated(row);
            QCOMPARE(dialog->end()->choice().row, row);
        }
        // The end may be set on its own afterwards.
        dialog->end()->setChoice({5, 3, 0});
        QCOMPARE(dialog->start()->choice().row, 5);
        dialog->close();
    }

    // A tool's change is one undo step named in the Edit menu; Ctrl+Z and
    // Ctrl+Y take it back and make it again.
    void undoEntriesNameTheToolAndKeysReachThem() {
        Song& song = app_->liveModule().currentSong();
        options().set(optkey::ToolbarEdit, 1);
        press(&tracker(), 0x2C, Qt::Key_Z, QStringLiteral("z")); // C-2 on line 0
        setLine(*app_, 0);
        tracker().cursorChanged();
        auto* transpose = static_cast<TransposeDialog*>(openToolWindow(*window_, cmd::Transpose));
        transpose->transpose(12);
        QCOMPARE(song.block(0)->note(0, 0).note, 25);
        QAction* undo = window_->commands().action(cmd::Undo);
        QVERIFY(undo->text().startsWith(QStringLiteral("&Undo Transpose")));
        QTest::keyClick(&tracker(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(song.block(0)->note(0, 0).note, 13);
        QTest::keyClick(&tracker(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(song.block(0)->note(0, 0).note, 25);
        QTest::keyClick(&tracker(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(song.block(0)->note(0, 0).note, 25); // nothing left to redo
        transpose->close();

        // A command typed digit by digit: one Ctrl+Z takes back its last
        // digit only.
        options().set(optkey::KeyboardAdvanceRightCmds, 1);
        setLine(*app_, 2);
        tracker().entry().setTrack(0);
        tracker().entry().setColumn(3);
        QTest::keyClicks(&tracker(), QStringLiteral("1fa207"));
        QCOMPARE(song.block(0)->command(2, 0, 0), (CommandCell{0x1F, 0xA2, 0x07, 0}));
        QTest::keyClick(&tracker(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(song.block(0)->command(2, 0, 0), (CommandCell{0x1F, 0xA2, 0x00, 0}));
        options().set(optkey::KeyboardAdvanceRightCmds, 0);
    }

    void insertCommandWritesTheSelectionFromTheContextMenuCommand() {
        tracker().selection() = Selection::of(2, 1, 3, 2);
        tracker().cursorChanged();
        auto* dialog =
            static_cast<InsertCommandDialog*>(openToolWindow(*window_, cmd::InsertCommand));
        const auto rows = selectorRows();
        const auto volume = std::find_if(rows.begin(), rows.end(),
                                         [](const SelectorRow& r) { return r.command == 0x0C; });
        dialog->selector()->setChoice({int(volume - rows.begin()), 0x30, 0});
        dialog->insert();
        const Block& block = currentBlock(*app_);
        for (int line = 2; line <= 4; ++line)
            for (int track = 1; track <= 2; ++track) {
                QCOMPARE(block.command(line, track, 0).command, 0x0C);
                QCOMPARE(block.command(line, track, 0).levelHigh, 0x30);
            }
        QCOMPARE(block.command(1, 1, 0).command, 0);
        QCOMPARE(app_->editor().undoName(), std::string_view("Insert Command"));
        dialog->close();
    }

    // A MIDI keyboard on the port the options choose: its notes are entered
    // as typed notes (the key's own note, whatever the octave); a port
    // that cannot open says so on the status line.
    void midiNotesFromTheChosenPortAreEnteredAsTypedNotes() {
        options().set(optkey::ToolbarEdit, 1);
        options().set(optkey::KeyboardOctaves, 5); // not used by MIDI notes
        options().set(optkey::MidiInputPort, 1);
        options().set(optkey::MidiInputActive, 1);
        QCOMPARE(midi_.openInputDevices(), std::set<std::size_t>{1});
        const std::uint8_t on[] = {0x90, 59, 100};
        const std::uint8_t off[] = {0x80, 59, 0};
        QVERIFY(midi_.inject(1, on));
        QVERIFY(midi_.inject(1, off));
        QTRY_COMPARE(currentBlock(*app_).note(0, 0).note, 60);
        QCOMPARE(currentBlock(*app_).note(0, 0).instrument, 1);
        QCOMPARE(app_->module().currentSong().position().line(), 1);

        options().set(optkey::MidiInputActive, 0);
        QVERIFY(midi_.openInputDevices().empty());
        midi_.refuseOpenInput(0);
        options().set(optkey::MidiInputPort, 0);
        options().set(optkey::MidiInputActive, 1);
        QVERIFY(midi_.openInputDevices().empty());
        QCOMPARE(window_->statusParts().currentMessage(),
                 QStringLiteral("Could not open the MIDI input port."));
        options().set(optkey::MidiInputActive, 0);
    }

    // The added moves: Ctrl+Right to the next track's note (Ctrl+Left keeps
    // its own meaning), Home/End/PgUp/PgDown, and Alt+Shift+arrows grow a
    // selection from the cursor.
    void fastMovesAndKeyboardSelection() {
        NoteEntry& entry = tracker().entry();
        const auto line = [this] { return app_->module().currentSong().position().line(); };
        entry.setTrack(0);
        entry.setColumn(5);
        QTest::keyClick(&tracker(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(entry.track(), 1);
        QCOMPARE(entry.column(), 0);
        entry.setColumn(4);
        QTest::keyClick(&tracker(), Qt::Key_Left, Qt::ControlModifier); // inside the cell
        QCOMPARE(entry.track(), 1);
        QCOMPARE(entry.column(), 0);
        QTest::keyClick(&tracker(), Qt::Key_Left, Qt::ControlModifier); // at its edge
        QCOMPARE(entry.track(), 0);
        QCOMPARE(entry.column(), 0);

        const int lines = currentBlock(*app_).lines();
        QTest::keyClick(&tracker(), Qt::Key_End);
        QCOMPARE(line(), lines - 1);
        QTest::keyClick(&tracker(), Qt::Key_Home);
        QCOMPARE(line(), 0);
        QTest::keyClick(&tracker(), Qt::Key_PageDown);
        const int page = line();
        QVERIFY(page > 1);
        QTest::keyClick(&tracker(), Qt::Key_PageUp);
        QCOMPARE(line(), 0);

        setLine(*app_, 2);
        tracker().cursorChanged();
        QVERIFY(!tracker().selection().present);
        const Qt::KeyboardModifiers grow = Qt::AltModifier | Qt::ShiftModifier;
        QTest::keyClick(&tracker(), Qt::Key_Down, grow);
        QTest::keyClick(&tracker(), Qt::Key_Down, grow);
        QTest::keyClick(&tracker(), Qt::Key_Right, grow);
        QCOMPARE(tracker().selection(), Selection::of(2, 0, 3, 2));
        QCOMPARE(line(), 4);
        QCOMPARE(entry.track(), 1);
        QTest::keyClick(&tracker(), Qt::Key_Up, grow);
        QCOMPARE(tracker().selection(), Selection::of(2, 0, 2, 2));
        // What the keys selected is what the range commands act on.
        Song& song = app_->liveModule().currentSong();
        Block& block = *song.block(song.position().block());
        block.note(3, 1) = NoteCell{25, 1};
        block.note(4, 1) = NoteCell{26, 1};
        QTest::keyClick(&tracker(), Qt::Key_Delete);
        QCOMPARE(int(block.note(3, 1).note), 0);
        QCOMPARE(int(block.note(4, 1).note), 26);
    }

    // Fields in colours of their own on light and dark palettes; beat lines
    // shaded; switched-off tracks dimmed; no empty band above line 0.
    void theGridIsReadable() {
        for (const bool dark : {false, true}) {
            QPalette palette;
            palette.setColor(QPalette::Base, dark ? QColor(0x1e, 0x1e, 0x1e) : Qt::white);
            palette.setColor(QPalette::Text, dark ? QColor(0xe8, 0xe8, 0xe8) : Qt::black);
            const TrackerColours c = trackerColoursFor(palette);
            const QColor fields[] = {c.note, c.instrument, c.command, c.level1, c.level2};
            for (std::size_t i = 0; i < std::size(fields); ++i) {
                // Readable on the ground...
                QVERIFY2(std::abs(fields[i].lightness() - c.background.lightness()) > 90,
                         qPrintable(fields[i].name()));
                // ...and told apart from every other field.
                for (std::size_t j = 0; j < i; ++j)
                    QVERIFY2(fields[i].rgb() != fields[j].rgb() &&
                                 (fields[i].hslHue() != fields[j].hslHue() ||
                                  fields[i].hslSaturation() != fields[j].hslSaturation()),
                             qPrintable(fields[i].name() + fields[j].name()));
            }
        }

        // The song of a new module: 4 lines per beat, 64 lines.
        setLine(*app_, 2);
        tracker().cursorChanged();
        QCOMPARE(tracker().topLine(), 0);
        QCOMPARE(tracker().cellRect(2, 0).top(), 2 * tracker().layout().lineHeight);

        app_->player().setTrackEnabled(1, false);
        tracker().cursorChanged();
        QImage image(tracker().viewport()->size(), QImage::Format_RGB32);
        {
            QPainter painter(&image);
            tracker().paintArea(painter, image.rect());
        }
        app_->player().setTrackEnabled(1, true);
        tracker().cursorChanged();
        const QColor ground = image.pixelColor(tracker().cellRect(1, 0).topLeft());
        // Ink: how far a cell's pixels are from its ground.
        const auto ink = [&](int line, int track) {
            const QRect cell = tracker().cellRect(line, track);
            long sum = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    sum += std::abs(p.lightness() - ground.lightness());
                }
            return sum;
        };
        QVERIFY(ink(1, 0) > ink(1, 1) * 3 / 2); // the same "---" cells, one dimmed
        QVERIFY(image.pixelColor(tracker().cellRect(4, 0).topLeft()) != ground); // a beat
        QCOMPARE(image.pixelColor(tracker().cellRect(5, 0).topLeft()), ground);
    }

    // Follow Song off: the cursor stays where the user edits, and the line
    // playing is drawn apart from it.
    void thePlayLineIsDrawnApartFromTheCursor() {
        QVERIFY(window_->commands().trigger(cmd::FollowSong));
        QCOMPARE(options().get(optkey::DisplayFollowSong), 0);
        QVERIFY(!app_->follower().following());
        QVERIFY(!window_->commands().action(cmd::FollowSong)->isChecked());
        setLine(*app_, 10);
        tracker().cursorChanged();
        const auto paint = [this] {
            QImage image(tracker().viewport()->size(), QImage::Format_RGB32);
            QPainter painter(&image);
            tracker().paintArea(painter, image.rect());
            return image;
        };
        const QPoint lineZero = tracker().cellRect(0, 0).topLeft();
        const QColor still = paint().pixelColor(lineZero);
        Module& module = app_->liveModule();
        // A render start: the player stays at the song's first line, the
        // user's cursor goes back to line 10.
        app_->player().play(PlayRequest{.module = &module, .render = true});
        setLine(*app_, 10);
        tracker().cursorChanged();
        QTRY_VERIFY(paint().pixelColor(lineZero) != still);
        app_->stop();
        QTRY_COMPARE(paint().pixelColor(lineZero), still);
        QVERIFY(window_->commands().trigger(cmd::FollowSong));
        QVERIFY(app_->follower().following());
    }

    // Track meters: the headers' meters rise while a note plays and fall
    // after it; switched off, the band goes and the mixer measures nothing.
    void metersRiseWhileANotePlaysAndFallAfter() {
        platform::audio::SimulatedAudioSystem sim;
        platform::audio::AudioSystem* previous = platform::audio::setAudioSystem(&sim);
        Module& module = app_->liveModule();
        // A loud one-shot of about 150 ms at the note's rate.
        const std::uint32_t frames = Mixer::noteRate(24, 0) * 15 / 100;
        auto sample = std::make_unique<SampleData>(frames, false, true);
        for (std::uint32_t f = 0; f < frames; ++f)
            sample->setValue(f, 0, static_cast<std::int16_t>(f % 40 < 20 ? 24000 : -24000));
        module.setSampleData(0, std::move(sample));
        module.instrument(0).setVolume(64);
        module.currentSong().block(0)->note(0, 0) = NoteCell{25, 1};
        const int channels = static_cast<int>(module.currentSong().channels());
        QCOMPARE(options().get(optkey::DisplayTrackMeters), 1); // on by default
        tracker().cursorChanged();
        const TrackMeters& meters = tracker().meters();
        QVERIFY(meters.meter(0).present);
        QVERIFY(!meters.meter(channels).present); // beyond the voices: no meter
        QCOMPARE(meters.meter(0).bar, 0.0f);

        app_->play(false, false);
        sim.advance(60);
        QTRY_VERIFY(meters.meter(0).bar > 0.5f);
        QVERIFY(meters.meter(1).present);
        QCOMPARE(meters.meter(1).bar, 0.0f); // a silent track
        sim.advance(400);                    // the note ends after 150 ms
        const float risen = meters.meter(0).bar;
        QTRY_VERIFY(meters.meter(0).bar < risen - 0.05f);
        QVERIFY(meters.meter(0).peak >= risen - 0.01f); // the mark holds
        app_->stop();

        const int withMeters = tracker().headerBar().heightFor();
        QVERIFY(window_->commands().trigger(cmd::TrackMeters));
        QTRY_VERIFY(!app_->player().metersWanted());
        QVERIFY(tracker().headerBar().heightFor() < withMeters);
        app_->play(false, false);
        sim.advance(60);
        QVERIFY(!app_->player().mixer().levels().wanted());
        for (int voice = 0; voice < channels; ++voice)
            QCOMPARE(app_->player().mixer().levels().peek(voice), 0U);
        QVERIFY(!tracker().meterTimerRunning());
        app_->stop();
        QVERIFY(window_->commands().trigger(cmd::TrackMeters));
        QTRY_VERIFY(app_->player().metersWanted());
        platform::audio::setAudioSystem(previous);
    }

    // Through a device the player reads ahead of the sound: the play line
    // is the line heard, not the line read, so with Follow Song on it sits
    // on the cursor instead of running a band ahead of it.
    void thePlayLineIsTheLineHeard() {
        platform::audio::SimulatedAudioSystem sim;
        platform::audio::AudioSystem* previous = platform::audio::setAudioSystem(&sim);
        Song& song = app_->liveModule().currentSong();
        song.setTempo(240); // 16 lines a second: the read position leads by lines
        QVERIFY(app_->follower().following());
        app_->play(false, false);
        bool readAhead = false;
        for (int step = 0; step < 40; ++step) {
            sim.advance(25);
            QCoreApplication::processEvents();
            const std::optional<PositionSnapshot>& heard = app_->follower().heard();
            if (!heard) {
                QCOMPARE(tracker().playingLine(), -1);
                continue;
            }
            QCOMPARE(tracker().playingLine(), heard->line);
            // Following, the band moves with the cursor, in the same repaint.
            QCOMPARE(tracker().shownPlayLine(), heard->line);
            readAhead = readAhead || app_->player().playPosition().line != heard->line;
        }
        QVERIFY(app_->follower().heard());
        QVERIFY(readAhead); // the two differ, so the line shown was a choice
        app_->stop();
        QVERIFY(!app_->follower().heard());
        QCOMPARE(tracker().playingLine(), -1);
        platform::audio::setAudioSystem(previous);
    }

    // Every command page side by side: wider tracks, each page's digits
    // drawn, and a click on a page's digits types into that page.
    void commandPagesSideBySide() {
        auto module = std::make_unique<Module>();
        module->currentSong().block(0)->setPages(2);
        module->currentSong().block(0)->command(3, 1, 1) = CommandCell{0x0C, 0x40, 0x00, 0};
        app_->replaceModule(std::move(module), {});
        tracker().cursorChanged();
        const int single = tracker().layout().trackWidth();
        QVERIFY(window_->commands().trigger(cmd::ShowAllCommandPages));
        QTRY_COMPARE(tracker().layout().pages, 2);
        const TrackerLayout& layout = tracker().layout();
        QCOMPARE(layout.trackWidth(), single + layout.pageStride());

        // A click on page 2's command digits of track 2, line 3.
        const QRect cell = tracker().cellRect(3, 1);
        const int x = layout.caret(4, 1).x + layout.charWidth / 2;
        QTest::mouseClick(tracker().viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + x, cell.center().y()));
        QCOMPARE(tracker().entry().page(), 1);
        QCOMPARE(tracker().entry().track(), 1);
        QCOMPARE(tracker().entry().column(), 4);
        // A click on page 1's digits goes back to it.
        QTest::mouseClick(tracker().viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + layout.caret(3, 0).x + 1, cell.center().y()));
        QCOMPARE(tracker().entry().page(), 0);
        QVERIFY(window_->commands().trigger(cmd::ShowAllCommandPages));
        QTRY_COMPARE(tracker().layout().pages, 1);
        QCOMPARE(tracker().layout().trackWidth(), single);
    }

    void trackPropertiesTitleShowsTheBalance() {
        std::array<int, 64> volumes{};
        std::array<int, 64> pans{};
        volumes.fill(64);
        QCOMPARE(totalBalance(volumes, pans), 0L);
        volumes[0] = 63;
        pans[0] = -1; // -63/64 rounds toward zero
        volumes[1] = 64;
        pans[1] = 16;
        volumes[2] = 32;
        pans[2] = -3; // -96/64 = -1
        QCOMPARE(totalBalance(volumes, pans), 15L);

        auto* window =
            static_cast<TrackPropertiesWindow*>(openToolWindow(*window_, cmd::TrackProperties));
        window->panBar(1)->setValue(16);
        QCOMPARE(int(app_->module().currentSong().trackPan(1)), 16);
        QVERIFY(
            window->windowTitle().startsWith(QStringLiteral("Track Properties (Total Balance = ")));
        QCOMPARE(app_->editor().undoName(), std::string_view("Track Pan"));

        // Rows for the song's tracks only: as many as its widest block.
        const auto rows = [window] {
            int shown = 0;
            for (int t = 0; t < 64; ++t)
                shown += window->panBar(t)->isVisibleTo(window) ? 1 : 0;
            return shown;
        };
        QCOMPARE(rows(), currentBlock(*app_).tracks());
        app_->liveModule().currentSong().appendBlock(std::make_unique<Block>(16, 9));
        notifyChange(ModelChange::BlockList);
        QCOMPARE(rows(), 9);
        window->close();
    }

    // Command keys are the actions' shortcuts; a focused control keeps the
    // keys it must: the tracker F1-F4 and the keypad, a dialog its plain
    // keys; a note key no control of a dialog uses is heard, but never
    // written into the song, Edit on or not.
    void keysGoToTheCommandOrTheFocusedControl() {
        const auto help = std::make_shared<int>(0);
        window_->commands().handle(cmd::HelpTopics, [help] { ++*help; });
        options().set(optkey::ToolbarEdit, 1);
        QTest::keyClick(&tracker(), Qt::Key_F1); // the octave here, not Help Topics
        QCOMPARE(*help, 0);
        QCOMPARE(options().get(optkey::KeyboardOctaves), octaveForKey(0, 1, false));
        options().set(optkey::KeyboardOctaves, 1);

        press(&tracker(), 0x2C, Qt::Key_Z, QStringLiteral("z")); // C-2 on line 0
        setLine(*app_, 0);
        tracker().cursorChanged();
        // Del on the keypad picks the next instrument group; it is not Delete.
        QTest::keyClick(&tracker(), Qt::Key_Delete, Qt::KeypadModifier);
        QCOMPARE(app_->module().currentInstrument(), 16);
        QCOMPARE(currentBlock(*app_).note(0, 0).note, 13);

        QWidget* dialog = openToolWindow(*window_, cmd::Transpose);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QPushButton* up = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Halfstep Up")) up = button;
        QVERIFY(up != nullptr);
        up->setFocus();
        QTest::keyClick(up, Qt::Key_Space); // the button's, not Stop
        QCOMPARE(currentBlock(*app_).note(0, 0).note, 14);
        QTest::keyClick(up, Qt::Key_Z, Qt::ControlModifier); // Undo
        QCOMPARE(currentBlock(*app_).note(0, 0).note, 13);
        QTest::keyClick(up, Qt::Key_X); // no control's: heard, not entered
        QCOMPARE(currentBlock(*app_).note(0, 0).note, 13);
        QCOMPARE(tracker().entry().line(), 0);
        QTest::keyClick(up, Qt::Key_F1);
        QCOMPARE(*help, 1);
        QTest::keyClick(up, Qt::Key_Escape); // closes the dialog, Edit stays on
        QVERIFY(!dialog->isVisible());
        QCOMPARE(options().get(optkey::ToolbarEdit), 1);
        window_->commands().handle(cmd::HelpTopics, [] {});
    }

private:
    TrackerView& tracker() { return window_->tracker(); }
    FindReplaceDialog* findDialog() {
        return static_cast<FindReplaceDialog*>(openToolWindow(*window_, cmd::FindAndReplace));
    }

    QTemporaryDir stateDir_;
    platform::midi::RecordingMidiSystem midi_;
    platform::midi::MidiSystem* previousMidi_ = nullptr;
    QtMessageSink sink_;
    ScopedMessageSink sinkScope_{sink_};
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(TrackerViewTest)
#include "tracker_view_test.moc"
