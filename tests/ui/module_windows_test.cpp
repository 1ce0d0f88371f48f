// The windows of the song's structure, the instruments and the recording,
// driven as a user would under Qt's offscreen platform.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "desktop_fixture.h"
#include "edit/block_edits.h"
#include "edit/cell_edit.h"
#include "edit/module_editor.h"
#include "files/import/tracker_importers.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "platform/audio/simulated_audio.h"
#include "player/player.h"
#include "player/song_recorder.h"
#include "recording_sink.h"
#include "samples/instrument_pool.h"
#include "samples/sample_file.h"
#include "shell/command_table.h"
#include "tracker_editing/note_entry.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/dialog_registry.h"
#include "ui/instruments/envelope_editor.h"
#include "ui/instruments/pool_window.h"
#include "ui/main_window.h"
#include "ui/module_windows.h"
#include "ui/recording/record_dialog.h"
#include "ui/tracker/tracker_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace sx;
using namespace sx::ui;

namespace {

// Reads the whole file as raw bytes (binary mode, so no line-ending translation); a file that
// cannot be opened leaves the stream failed and the iterator pair empty, giving an empty vector
// that the callers' size checks then reject.
std::vector<std::uint8_t> readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Assembles a little-endian 32-bit value, as stored in the WAV header fields read below; bytes
// 0x24 0x00 0x00 0x00 give 36. The top byte is widened to uint32 before its shift because the
// bytes promote to int, and a byte of 0x80 or more shifted by 24 would not fit a signed int. There
// is no bounds check: callers first make sure the vector holds at least at + 4 bytes.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Looks a control up by its object name anywhere under the window; qFatal ends the whole run when
// it is missing, so callers use the pointer without a null check.
template <typename T> T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control %s", name);
    return found;
}

// Finds a button by its visible text, taking the first match in findChildren order; qFatal does
// not return, so the end of the function is never reached without a button.
QPushButton* buttonNamed(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    qFatal("no button %s", qPrintable(text));
}

// Chooses an entry as a user does (the list commits on "activated").
void choose(QComboBox* list, int index) {
    // setCurrentIndex alone does not emit activated, which is the signal the dialogs act on, so it
    // is emitted by hand after the index is set.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// A mouse event sent straight to a widget (no pointer to move on the
// offscreen platform).
void mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    // A release reports no buttons still held; a press or a move reports the given button as held,
    // which is what a drag needs on every move event.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// visualRect is in viewport coordinates, so the click goes to the viewport at the centre of the
// row's rectangle; the row must be laid out for the rectangle to be meaningful.
void clickRow(QListView* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
}

} // namespace

// One application and main window serve every test in this class; init rebuilds the module and
// resets the message sink and recording options before each slot, so tests depend only on what
// they set themselves.
class ModuleWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // The environment variables point the state and data folders into the temporary directory
    // before the desktop starts, so nothing the tests write ends up in the user's own folders.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
        // The desktop's trash, for the pool's erase.
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
        // startDesktop fills app_ and window_; a failure stops the whole run here.
        QVERIFY(test::startDesktop(app_, window_));
    }

    // Tears down the app and the window once every test slot has run.
    void cleanupTestCase() { test::stopDesktop(app_, window_); }

    // A module of four blocks whose sequence is [0, 1, 2, 3].
    void init() {
        // Each test counts only its own messages, and questions are answered Yes unless a test
        // says otherwise.
        sink_.shown.clear();
        sink_.statusTexts.clear();
        sink_.answer = MessageResult::Yes;
        // The recording tests change these options, so both go back to the first format before
        // every test.
        options().set(optkey::RecordAsSampleFileFormat, 0);
        options().set(optkey::RecordAsSampleSampleFormat, 0);
        auto module = std::make_unique<Module>();
        Song& song = module->currentSong();
        // With the block the new song already holds, these three make the four blocks the sequence
        // below refers to.
        for (int i = 0; i < 3; ++i)
            song.appendBlock(std::make_unique<Block>(16, 4));
        song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(1),
                                              SequenceEntry::block(2), SequenceEntry::block(3)};
        // The fresh module replaces whatever the previous test left behind, including its undo
        // history as far as the tests below rely on it.
        app_->replaceModule(std::move(module), {});
    }

    // The "blk" spin box shows block numbers from 1, while the sequence stores them from 0.
    void typedNumbersAreClampedWithTheirMessage() {
        QWidget* window = window_->moduleWindows().open(cmd::PlayingSequence);
        auto* list = child<QListView>(window, "list");
        auto* blk = child<QSpinBox>(window, "blk");
        // Picks sequence position 1, the entry the spin box then edits.
        clickRow(list, 1);
        // Reads the block number stored at a sequence position in the module the app currently
        // exposes.
        const auto blockAt = [this](std::size_t position) {
            return app_->module().currentSong().playingSequence(0)->get(position)->value;
        };
        struct Case {
            int typed;
            std::uint32_t stored;
            bool message;
        };
        // Typed 3 stores block 2 silently; typed 0 is clamped to block 0 and typed 99 to the last
        // block, 3, and both clamps post the same status text.
        for (const Case c : {Case{3, 2, false}, Case{0, 0, true}, Case{99, 3, true}}) {
            sink_.statusTexts.clear();
            blk->setValue(c.typed);
            QCOMPARE(blockAt(1), c.stored);
            // After a clamp the box is rewritten to the stored value, so 99 reads back as 4.
            QCOMPARE(blk->value(), static_cast<int>(c.stored) + 1); // the stored value shown
            QCOMPARE(sink_.statusTexts.size(), std::size_t{c.message ? 1u : 0u});
            if (c.message)
                QCOMPARE(sink_.statusTexts.back(),
                         std::string("This is the final block in the song."));
        }
        QVERIFY(app_->editor().modified());
        // After the three cases position 1 holds 3; one undo takes back only the last edit and
        // leaves the 0 stored by the case before it.
        QVERIFY(app_->editor().undo());
        QCOMPARE(blockAt(1), 0u);

        // "Seq:" of the section sequence, over two playing sequences.
        window->close();
        QWidget* sections = window_->moduleWindows().open(cmd::SectionSequence);
        // A second playing sequence, added after the window opened, gives "Seq:" a range of two.
        app_->liveModule().currentSong().appendPlayingSequence(
            std::make_unique<PlayingSequence>(std::vector<SequenceEntry>{SequenceEntry::block(0)}));
        auto* seq = child<QSpinBox>(sections, "seq");
        // Typed 7 is clamped to the last sequence, stored as index 1, with its own status text.
        seq->setValue(7);
        QCOMPARE(app_->module().currentSong().sections()[0], 1u);
        QCOMPARE(sink_.statusTexts.back(), std::string("This is the last playing sequence."));
        sections->close();
    }

    // Clearing asks only when the sequence has more than one entry, and a cleared sequence keeps a
    // single entry for block 0 rather than none.
    void clearingAskesOnlyForMoreThanOneEntry() {
        QWidget* window = window_->moduleWindows().open(cmd::PlayingSequence);
        Song& song = app_->liveModule().currentSong();
        const auto entries = [&song] { return song.playingSequence(0)->entries(); };
        auto* clear = child<QPushButton>(window, "clearSeq");

        // Cancel leaves all four entries, though the question is still shown once.
        sink_.answer = MessageResult::Cancel;
        clear->click();
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QCOMPARE(sink_.shown[0].text, std::string("Clear this sequence?"));
        QCOMPARE(entries().size(), std::size_t{4});

        sink_.answer = MessageResult::Ok;
        // The marker is moved to position 3 first, so the test can see that clearing also moves
        // the song position back to 0.
        clickRow(child<QListView>(window, "list"), 3);
        clear->click();
        QCOMPARE(entries(), std::vector{SequenceEntry::block(0)});
        QCOMPARE(song.position().position(), 0u);

        // One entry (now for block 2): cleared without a question.
        song.playingSequence(0)->entries() = {SequenceEntry::block(2)};
        sink_.shown.clear();
        clear->click();
        QVERIFY(sink_.shown.empty());
        QCOMPARE(entries(), std::vector{SequenceEntry::block(0)});
        window->close();
    }

    // The player must follow a click on a row while it plays, not only the song position.
    void clickingARowMovesThePositionAndThePlayerFollows() {
        QWidget* window = window_->moduleWindows().open(cmd::PlayingSequence);
        Module& module = app_->liveModule();
        // A render start: the player plays without a device.
        app_->player().play(PlayRequest{.module = &module, .render = true});
        // The render flag lets the player run without an audio device under the offscreen
        // platform.
        QVERIFY(app_->player().playing());
        clickRow(child<QListView>(window, "list"), 2);
        const PositionSnapshot song = module.currentSong().position().snapshot();
        QCOMPARE(song.position, 2u);
        QCOMPARE(song.block, 2u);
        QCOMPARE(song.line, 0);
        const PositionSnapshot heard = app_->player().playPosition();
        QCOMPARE(heard.position, 2u);
        QCOMPARE(heard.block, 2u);
        QVERIFY(!app_->editor().modified()); // a move is no edit
        // Stops the player so later tests start with it idle.
        app_->stop();
        window->close();
    }

    // A list window is a view of a list model: a move of the song position
    // reports the marker's two rows, an edit only the row it changed, and
    // the picked row stays picked.
    void listsReportOnlyTheRowsThatChanged() {
        // The block list marks the song's current block, so a position move touches the old and
        // the new marker rows.
        QWidget* window = window_->moduleWindows().open(cmd::BlockList);
        auto* list = child<QListView>(window, "list");
        QAbstractItemModel* rows = list->model();
        // Row 1 becomes both the picked row and the marker row before the spy starts, so that
        // click's own changes are not counted.
        clickRow(list, 1);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        // Collects the first and last row of every dataChanged emitted so far, then empties the
        // spy for the next check.
        const auto reported = [&changed] {
            std::vector<std::pair<int, int>> spans; // first and last row
            for (const QList<QVariant>& signal : changed)
                spans.emplace_back(signal[0].toModelIndex().row(), signal[1].toModelIndex().row());
            changed.clear();
            return spans;
        };
        Module& module = app_->liveModule();
        {
            // The position is changed under its lock, which is released at the end of the scope
            // before the change is announced.
            auto lock = module.currentSong().position().lock();
            module.currentSong().position().setBlockAndLine(3, 0);
        }
        notifyChange(ModelChange::Position);
        // The marker moved from block 1 to block 3, so exactly those two single-row spans are
        // reported, in that order.
        QCOMPARE(reported(), (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}}));
        QCOMPARE(list->currentIndex().row(), 1);

        // Renaming block 2 through the editor reports only row 2, and the picked row stays at 1.
        app_->editor().perform(makeBlockEdit("Rename Block", module, 0, 2,
                                             [](Block& block) { block.setName("Chorus"); }));
        QCOMPARE(reported(), (std::vector<std::pair<int, int>>{{2, 2}}));
        QVERIFY(rows->index(2, 0).data().toString().contains(QStringLiteral("Chorus")));
        QCOMPARE(list->currentIndex().row(), 1);
        window->close();
    }

    // Enter in a list window's name field renames; the window stays open
    // (its Close button is the default one).
    void enterInANameFieldRenamesAndKeepsTheWindowOpen() {
        QWidget* window = window_->moduleWindows().open(cmd::BlockList);
        clickRow(child<QListView>(window, "list"), 2);
        auto* name = child<QLineEdit>(window, "name");
        // The name field gets the focus and its text is selected, so the typed text replaces any
        // name already there.
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Verse"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(app_->module().currentSong().block(2)->name(), std::string("Verse"));
        QVERIFY(window->isVisible());
        // One undo restores the empty name, which shows the keypad Enter made no second rename
        // step.
        QTest::keyClick(name, Qt::Key_Enter); // the keypad's: the same, and no second edit
        QVERIFY(window->isVisible());
        QVERIFY(app_->editor().undo());
        QVERIFY(app_->module().currentSong().block(2)->name().empty());
        window->close();
    }

    // The pool window is a window of its own: it closes from its own Close,
    // and the main window's keys (Ctrl+S) work while it has the focus.
    void thePoolWindowClosesAndCtrlSStillSaves() {
        // The module path points into a temporary folder, and the module is marked modified, so
        // Ctrl+S has something to write.
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("pooled.srx"));
        app_->setModulePath(path.toStdString());
        app_->editor().markModified();
        auto* window = static_cast<PoolWindow*>(window_->moduleWindows().open(cmd::InstrumentPool));
        // The pool window must be the active window for the key to be delivered through its focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* entries = child<QWidget>(window, "entries");
        entries->setFocus();
        // Ctrl+S typed into the pool's entry list saves the module file and clears the modified
        // flag.
        QTest::keyClick(entries, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!app_->editor().modified());
        auto* buttons = window->findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        // The window closes through its own Close button and is then hidden.
        buttons->button(QDialogButtonBox::Close)->click();
        QVERIFY(!window->isVisible());
        // The temporary folder goes away when the test ends, so the module path is cleared for
        // later tests.
        app_->setModulePath({});
    }

    void deletingASongAsksAboutItsInstrumentsAndUndoBringsAllBack() {
        Module& module = app_->liveModule();
        // Slot 4 gets sample data, and the second song's note is what keeps it in use, as the
        // checks after the delete show.
        module.setSampleData(4, std::make_unique<SampleData>(32, false, true));
        Song& second = module.appendSong();
        second.block(0)->note(0, 0) = NoteCell{13, 5};
        QWidget* window = window_->moduleWindows().open(cmd::SelectSong);
        auto* list = child<QListView>(window, "list");
        QCOMPARE(list->model()->rowCount(), 2);
        clickRow(list, 1);
        // Clicking the second row makes it the current song.
        QCOMPARE(module.currentSongIndex(), std::size_t{1});

        // "Yes" to the question discards the instruments left unused once the song is gone, so
        // slot 4 is emptied.
        sink_.answer = MessageResult::Yes;
        child<QPushButton>(window, "delete")->click();
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QCOMPARE(sink_.shown[0].text, std::string("Discard unused instruments?"));
        QCOMPARE(module.songCount(), std::size_t{1});
        QVERIFY(!module.slotInUse(4));
        QCOMPARE(list->model()->rowCount(), 1);

        // A single undo brings back both the song and slot 4's instrument.
        QVERIFY(app_->editor().undo());
        QCOMPARE(module.songCount(), std::size_t{2});
        QVERIFY(module.slotInUse(4));

        // "No" deletes the song and keeps the instrument; the last song stays.
        sink_.answer = MessageResult::No;
        clickRow(list, 1);
        child<QPushButton>(window, "delete")->click();
        QCOMPARE(module.songCount(), std::size_t{1});
        QVERIFY(module.slotInUse(4));
        QVERIFY(!child<QPushButton>(window, "delete")->isEnabled());
        window->close();

        // The last block cannot go.
        QWidget* blocks = window_->moduleWindows().open(cmd::BlockList);
        // Four clicks on four blocks: three deletions succeed, and the fourth is refused with a
        // status text, leaving one block.
        for (int i = 0; i < 4; ++i)
            buttonNamed(blocks, QStringLiteral("Delete"))->click();
        QCOMPARE(module.currentSong().blockCount(), std::size_t{1});
        QCOMPARE(sink_.statusTexts.back(), std::string("Can't delete the last block in memory."));
        blocks->close();
    }

    void poolListLoadsReplaceMergeOrNothingAndEraseRemovesFiles() {
        QTemporaryDir files;
        // Writes a file in the temporary folder and returns its full path.
        const auto write = [&files](const QString& name, const std::string& text) {
            std::ofstream(files.filePath(name).toStdString(), std::ios::binary) << text;
            return files.filePath(name);
        };
        // A pool list: the header line, one directory, a quoted file name and the end marker, with
        // CRLF line ends.
        const QString first =
            write(QStringLiteral("first.txt"),
                  "#Sonorix Instrument List\r\n#Directory /a\r\n\"one.wav\"\r\n#End\r\n");
        const QString second =
            write(QStringLiteral("second.txt"),
                  "#Sonorix Instrument List\r\n#Directory /b\r\n\"two.wav\"\r\n#End\r\n");
        // The pool is shared by the whole application, so it is emptied first and again at the end
        // of the test.
        InstrumentPool& pool = instrumentPool();
        pool.clear();
        auto* window = static_cast<PoolWindow*>(window_->moduleWindows().open(cmd::InstrumentPool));
        window->loadList(first); // an empty pool: no question
        QVERIFY(sink_.shown.empty());
        QCOMPARE(pool.directories().size(), std::size_t{1});

        const auto paths = [&pool] {
            std::vector<std::string> all;
            for (const PoolDirectory& d : pool.directories())
                all.push_back(d.path);
            return all;
        };
        // Cancel leaves the pool unchanged, No merges the second list in, and Yes replaces the
        // pool with the first list; each of these three loads asks once.
        sink_.answer = MessageResult::Cancel;
        window->loadList(second);
        QCOMPARE(paths(), std::vector<std::string>{"/a"});
        sink_.answer = MessageResult::No;
        window->loadList(second);
        QCOMPARE(paths(), (std::vector<std::string>{"/a", "/b"}));
        sink_.answer = MessageResult::Yes;
        window->loadList(first);
        QCOMPARE(paths(), std::vector<std::string>{"/a"});
        QCOMPARE(sink_.shown.size(), std::size_t{3});
        QCOMPARE(sink_.shown[0].text,
                 std::string("Do you want to discard the list\ncurrently in memory?"));
        // One directory with one instrument, so the status text shows 1/1, 1 and a total of 1.
        QCOMPARE(window->statusText(), QStringLiteral("Directory 1/1 Instruments 1 Total 1"));

        // A folder of samples: one loads into the current slot, undoably;
        // erasing moves two to the trash and off the list.
        Module source;
        // The same 64-frame sample, saved three times as a.wav, b.wav and c.wav, fills the folder.
        source.setSampleData(0, std::make_unique<SampleData>(64, false, true));
        QDir(files.path()).mkdir(QStringLiteral("kit"));
        const QString kit = files.filePath(QStringLiteral("kit"));
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            saveSampleFile(source, 0, (kit + QLatin1Char('/') + QLatin1String(name)).toStdString(),
                           SampleSaveFormat::Wave);
        // The folder joins the pool after "/a" and so becomes directory 1, which the window then
        // shows.
        window->addDirectory(kit);
        QCOMPARE(window->directory(), 1);
        // Instrument slot 6 is chosen as the target, and entry 1 of the folder is picked before
        // loading.
        app_->liveModule().selectInstrument(6);
        window->selectEntries({1});
        window->loadIntoSlot();
        // The loaded sample keeps its 64 frames, and one undo empties slot 6 again.
        QCOMPARE(app_->module().sampleData(6)->length(), 64u);
        QVERIFY(app_->editor().undo());
        QCOMPARE(app_->module().sampleData(6), nullptr);

        sink_.shown.clear();
        // With removal set to the trash, entries 0 and 2 (a.wav and c.wav) leave the folder, and
        // a.wav turns up under the trash inside the data folder set in initTestCase.
        window->setRemoval(true);
        window->selectEntries({0, 2});
        window->eraseSelected();
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QCOMPARE(sink_.shown[0].text, std::string(PoolQuestions::kTrashFiles));
        QVERIFY(!QFile::exists(kit + QStringLiteral("/a.wav")));
        QVERIFY(!QFile::exists(kit + QStringLiteral("/c.wav")));
        QVERIFY(QFile::exists(kit + QStringLiteral("/b.wav")));
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("data/Trash/files/a.wav"))));
        // Only b.wav is left in the folder's pool entries.
        QCOMPARE(pool.directories()[1].entries.size(), std::size_t{1});
        QCOMPARE(pool.directories()[1].entries[0].name, std::string("b.wav"));

        // Without a trash: deleted for good, after the Part's own question.
        sink_.shown.clear();
        // With removal off, the file is deleted without the trash after its own question, and the
        // folder's entry list ends up empty.
        window->setRemoval(false);
        window->selectEntries({0});
        window->eraseSelected();
        QCOMPARE(sink_.shown[0].text, std::string(PoolQuestions::kEraseFiles));
        QVERIFY(!QFile::exists(kit + QStringLiteral("/b.wav")));
        QVERIFY(pool.directories()[1].entries.empty());
        pool.clear();
        window->close();
    }

    // Texts that follow a value never resize the dialog (which would move
    // the graph under the mouse): the fade-out's and the chosen point's.
    void instrumentPropertiesKeepsItsSizeWhileItsTextsChange() {
        app_->liveModule().setSampleData(0, std::make_unique<SampleData>(100, false, false));
        app_->liveModule().selectInstrument(0);
        QWidget* window = window_->moduleWindows().open(cmd::InstrumentProperties);
        // Page 1 of the "pages" tab widget is the one holding the envelope controls used below.
        child<QTabWidget>(window, "pages")->setCurrentIndex(1);
        // resize(1, 1) shrinks the window to its minimum, and qWait(0) lets the pending layout run
        // before that size is taken as the reference.
        window->resize(1, 1);
        QTest::qWait(0);
        const QSize smallest = window->size();
        auto* fadeOut = child<QSpinBox>(window, "fadeOut");
        auto* graph = child<EnvelopeGraph>(window, "envelopeGraph");
        // Fade-out values of one, two, four digits and zero change the length of the fade text,
        // and the size must not change for any of them.
        for (const int value : {1, 7, 4096, 0, 1}) {
            fadeOut->setValue(value);
            QTest::qWait(0);
            QCOMPARE(window->size(), smallest);
        }
        child<QCheckBox>(window, "envelopeOn")->click();
        // Switching the envelope on and clicking along the graph adds points until the point label
        // shows its largest number, "Point" followed by kMaxPoints - 1.
        for (int tick = 1; tick < Envelope::kMaxPoints - 1; ++tick) {
            const QPointF at = graph->position(tick * 2, 32);
            mouse(graph, QEvent::MouseButtonPress, at, Qt::LeftButton);
            mouse(graph, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        }
        QTest::qWait(0);
        QCOMPARE(child<QLabel>(window, "envelopePoint")->text(),
                 QStringLiteral("Point %1:").arg(Envelope::kMaxPoints - 1));
        QCOMPARE(window->size(), smallest);
        // Undoes every step on the stack, so the envelope edits made here do not carry over.
        while (app_->editor().undo()) {
        }
        window->close();
    }

    // Every mouse or key edit in the envelope editor must be a single undo step.
    void theEnvelopeEditorEditsTheSlotOneUndoStepAtATime() {
        app_->liveModule().setSampleData(0, std::make_unique<SampleData>(100, false, false));
        app_->liveModule().selectInstrument(0);
        QWidget* window = window_->moduleWindows().open(cmd::InstrumentProperties);
        child<QTabWidget>(window, "pages")->setCurrentIndex(1);
        auto* graph = child<EnvelopeGraph>(window, "envelopeGraph");
        auto* on = child<QCheckBox>(window, "envelopeOn");
        const auto envelopes = [this] { return app_->module().instrument(0).envelopes(); };
        const std::size_t before = app_->editor().history().undoSteps();
        // Counts only the undo steps added since this test began.
        const auto steps = [&] { return app_->editor().history().undoSteps() - before; };

        // Switching the envelope on gives the volume envelope two points and makes it play.
        on->click(); // a neutral shape to drag
        QVERIFY(envelopes().volume.plays());
        QCOMPARE(envelopes().volume.count(), 2);
        // A click on empty ground adds a point there.
        QPointF at = graph->position(16, 32);
        mouse(graph, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(graph, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        // The new point lands exactly at the clicked place, as index 1, and becomes the chosen
        // point.
        QCOMPARE(envelopes().volume.point(1), (EnvelopePoint{16, 32}));
        QCOMPARE(graph->selectedPoint(), 1);
        // A drag through many places is one step, ending where it let go.
        mouse(graph, QEvent::MouseButtonPress, graph->pointPosition(1), Qt::LeftButton);
        for (int step = 1; step <= 5; ++step)
            mouse(graph, QEvent::MouseMove, graph->position(16 + step * 2, 32 - step * 4),
                  Qt::LeftButton);
        mouse(graph, QEvent::MouseButtonRelease, graph->position(26, 12), Qt::LeftButton);
        QCOMPARE(envelopes().volume.point(1), (EnvelopePoint{26, 12}));
        // Switching on, adding and the whole drag make three steps, and the point ends where the
        // mouse was released, (26, 12).
        QCOMPARE(steps(), std::size_t{3});
        // The chosen point's numbers, then the keys.
        QCOMPARE(child<QLabel>(window, "envelopePoint")->text(), QStringLiteral("Point 2:"));
        graph->setFocus();
        // Up raises the chosen point's value from 12 to 13, and Delete removes it, leaving two
        // points.
        QTest::keyClick(graph, Qt::Key_Up);
        QCOMPARE(envelopes().volume.point(1).value, 13);
        QTest::keyClick(graph, Qt::Key_Delete);
        QCOMPARE(envelopes().volume.count(), 2);
        // A right click removes the point under it, but never the first.
        mouse(graph, QEvent::MouseButtonPress, graph->pointPosition(0), Qt::RightButton);
        QCOMPARE(envelopes().volume.count(), 2);
        QCOMPARE(steps(), std::size_t{5});

        // The panning envelope and the fade-out.
        child<QTabBar>(window, "envelopeKind")->setCurrentIndex(1);
        // The panning envelope starts off, so the box shows unchecked; switching it on leaves the
        // volume envelope playing.
        QVERIFY(!on->isChecked());
        on->click();
        QVERIFY(envelopes().panning.plays());
        QVERIFY(envelopes().volume.plays());
        // A fade-out of 4096 is stored as given and described as silent after 16 ticks.
        child<QSpinBox>(window, "fadeOut")->setValue(4096);
        QCOMPARE(envelopes().fadeOut, 4096);
        QCOMPARE(child<QLabel>(window, "fadeInfo")->text(),
                 QStringLiteral("silent after 16 ticks"));

        // A click on an empty envelope adds its first point, at the
        // note's start, and switches it on.
        child<QTabBar>(window, "envelopeKind")->setCurrentIndex(2);
        // On the empty pitch envelope the click's x is moved to 0 while its value, 8, is kept, and
        // the envelope switches on.
        at = graph->position(20, 8);
        mouse(graph, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(graph, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        QVERIFY(envelopes().pitch.plays());
        QCOMPARE(envelopes().pitch.point(0), (EnvelopePoint{0, 8}));
        QVERIFY(on->isChecked());

        // Undoing exactly the counted steps returns all envelopes to their defaults and unchecks
        // the box.
        while (steps() > 0)
            QVERIFY(app_->editor().undo());
        QVERIFY(envelopes().isDefault());
        QVERIFY(!on->isChecked());

        // Slots whose notes the mixer never plays have nothing to shape.
        app_->liveModule().selectInstrument(5);
        QVERIFY(!child<EnvelopeEditor>(window, "envelopeEditor")->isEnabled());
        window->close();
    }

    void samplesDroppedOnTheInstrumentBoxLoadIntoItsSlot() {
        QTemporaryDir files;
        Module source;
        // A 100-frame sample saved as pad.wav; the load below is expected to come back stereo.
        source.setSampleData(0, std::make_unique<SampleData>(100, true, true));
        const QString wave = files.filePath(QStringLiteral("pad.wav"));
        saveSampleFile(source, 0, wave.toStdString(), SampleSaveFormat::Wave);

        QLineEdit* name = nullptr;
        // The main window's editable combo box is the instrument box; its line edit is what
        // receives the drag, and the last editable box found is the one used.
        for (QComboBox* box : window_->findChildren<QComboBox*>())
            if (box->isEditable()) name = box->lineEdit();
        QVERIFY(name != nullptr);
        app_->liveModule().selectInstrument(2);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(wave)});
        // The drag must be accepted on entry, or the drop that follows would have no meaning.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(name, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(name, &drop);
        // The drop loads the file into the selected slot 2, names the instrument after the file's
        // base name and leaves a "Load Instrument" undo step.
        QVERIFY(app_->module().sampleData(2) != nullptr);
        QVERIFY(app_->module().sampleData(2)->stereo());
        QCOMPARE(app_->module().instrument(2).name(), std::string("pad"));
        QCOMPARE(QString::fromStdString(std::string(app_->editor().undoName())),
                 QStringLiteral("Load Instrument"));
    }

    void aShortSongRecordsToAWaveFile() {
        Song& song = app_->liveModule().currentSong();
        // A stereo song with a four-line block and a stop entry, so the recording ends by itself
        // after one pass.
        song.setFlag(songflag::Stereo, true);
        song.block(0)->resize(4, 4);
        song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::stop()};
        options().set(optkey::RecordAsSampleFileFormat, 0);
        // A recording speed of 1000 lets the short song finish well within the 20-second wait.
        options().set(optkey::PlaybackResolution, 1);
        options().set(optkey::RecordAsSampleRecordingSpeed, 1000);

        auto* dialog =
            static_cast<RecordDialog*>(window_->moduleWindows().open(cmd::RecordAsSample));
        const QString path = dir_.filePath(QStringLiteral("song.wav"));
        dialog->setDestination(path);
        QCOMPARE(dialog->propertiesText().left(14), QStringLiteral("Stereo 16-bit,"));
        // The recording runs in the background; QTRY polls until the dialog reports it has
        // finished.
        dialog->record(false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 20000);
        QVERIFY(!app_->recording());

        const std::vector<std::uint8_t> bytes = readFile(path);
        QVERIFY(bytes.size() > 44);
        // Bytes after the 44-byte WAV header; at offset 40 the header holds this data size, and at
        // offset 4 the RIFF size of data + 36, for example 400 data bytes giving 436.
        const std::uint64_t data = bytes.size() - 44;
        // Stereo 16-bit frames take 2 channels × 2 bytes, so the data length is a multiple of 4.
        QCOMPARE(data % 4, std::uint64_t{0}); // whole frames of 4 bytes (N frames: 4·N)
        QCOMPARE(std::uint64_t{le32(bytes, 40)}, data);
        QCOMPARE(std::uint64_t{le32(bytes, 4)}, data + 36);
        QCOMPARE(dialog->sizeText(), QStringLiteral("%1 bytes").arg(bytes.size()));
        dialog->close();
        QVERIFY(!dialog->isVisible());
        // After closing, the size text starts again from 0 bytes.
        QCOMPARE(dialog->sizeText(), QStringLiteral("0 bytes")); // closing starts again from 0
    }

    // Without a stop entry the song loops, so only the "stop at song end" option ends the
    // recording, after the chosen number of passes.
    void stopAtTheEndOfTheSongEndsALoopingSongAfterItsPasses() {
        // A block of 4 lines that repeats for ever, recorded as 24-bit FLAC.
        Song& song = app_->liveModule().currentSong();
        song.block(0)->resize(4, 4);
        song.playingSequence(0)->entries() = {SequenceEntry::block(0)};
        options().set(optkey::RecordAsSampleRecordingSpeed, 1000);
        options().set(optkey::RecordAsSampleFadeSeconds, 0);
        options().set(optkey::RecordAsSampleStopAtSongEnd, 0);
        auto* dialog =
            static_cast<RecordDialog*>(window_->moduleWindows().open(cmd::RecordAsSample));
        auto* stopAtEnd = child<QCheckBox>(dialog, "stopAtEnd");
        auto* passes = child<QSpinBox>(dialog, "passes");
        // Passes are disabled until "stop at song end" is on; clicking that box also stores the
        // option as 1.
        QVERIFY(!passes->isEnabled()); // passes count only when the song's end stops it
        stopAtEnd->click();
        QCOMPARE(options().get(optkey::RecordAsSampleStopAtSongEnd), 1);
        QVERIFY(passes->isEnabled());
        // With the song left mono by init, format 4 and sample format 1 describe mono 24-bit
        // output.
        choose(child<QComboBox>(dialog, "format"), 4);
        choose(child<QComboBox>(dialog, "sampleFormat"), 1);
        QCOMPARE(dialog->propertiesText().left(12), QStringLiteral("Mono 24-bit,"));

        std::uint32_t frames[2] = {};
        // Records once with one pass and once with two, into separate files, then loads each back
        // to count its frames.
        for (int times = 1; times <= 2; ++times) {
            passes->setValue(times);
            const QString path = dir_.filePath(QStringLiteral("loop%1.flac").arg(times));
            dialog->setDestination(path);
            buttonNamed(dialog, QStringLiteral("Record Song"))->click();
            QVERIFY(dialog->running());
            // No Stop is pressed: the recording must end on its own at the song's end, showing no
            // message.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 20000); // it ends by itself
            QVERIFY(sink_.shown.empty());
            const std::vector<std::uint8_t> bytes = readFile(path);
            // Checks that the file starts with the four FLAC signature bytes; std::equal compares
            // only those four characters of the literal.
            QVERIFY(bytes.size() > 4 && std::equal(bytes.begin(), bytes.begin() + 4, "fLaC"));
            Module back;
            loadSampleFile(back, 0, path.toStdString(), false);
            QVERIFY(back.sampleData(0) != nullptr);
            frames[times - 1] = back.sampleData(0)->length();
        }
        // A tick lasts a fraction of frames more than a whole number, so the
        // second pass may end one frame later than twice the first.
        QVERIFY(frames[0] > 0);
        // With one-pass length n, two passes give either 2n or 2n + 1 frames.
        QVERIFY(frames[1] == 2 * frames[0] || frames[1] == 2 * frames[0] + 1);

        // A width the file format cannot hold is refused before anything starts.
        choose(child<QComboBox>(dialog, "format"), 2); // MAUD
        QVERIFY(dialog->propertiesText().endsWith(QStringLiteral("(not in this file format)")));
        buttonNamed(dialog, QStringLiteral("Record Song"))->click();
        QVERIFY(!dialog->running());
        QCOMPARE(sink_.shown.size(), std::size_t{1});
        QCOMPARE(sink_.shown[0].text,
                 std::string("This file format cannot hold samples of that width."));
        // Both lists go back to their first entries before the dialog closes.
        choose(child<QComboBox>(dialog, "sampleFormat"), 0);
        choose(child<QComboBox>(dialog, "format"), 0);
        dialog->close();
    }

    void nothingReplacesTheModuleWhileARecordingRunsAndClosingStopsIt() {
        // A song that plays for ever, recorded in real time.
        app_->liveModule().currentSong().setFlag(songflag::Stereo, true);
        // A speed of 100 records in real time, so the looping song keeps the recording running
        // until it is stopped.
        options().set(optkey::RecordAsSampleRecordingSpeed, 100);
        auto* dialog =
            static_cast<RecordDialog*>(window_->moduleWindows().open(cmd::RecordAsSample));
        const QString path = dir_.filePath(QStringLiteral("endless.wav"));
        // The old file is removed so the size check at the end sees only this recording.
        QFile::remove(path);
        dialog->setDestination(path);
        // The module's address is kept so the test can show later that no open replaced it.
        const Module* module = &app_->module();
        dialog->record(false, false);
        QVERIFY(dialog->running());
        QVERIFY(app_->recording());

        CommandRouter& commands = window_->commands();
        // New, Open, Open Song and Exit are disabled while recording, and triggering them does
        // nothing; the failing id is printed with the message.
        for (const CommandId id : {cmd::New, cmd::Open, cmd::OpenSong, cmd::Exit}) {
            QVERIFY2(!commands.action(id)->isEnabled(), qPrintable(QString::number(id)));
            QVERIFY(!commands.trigger(id));
        }
        // Opening a file directly, as a drop or a recent file would, leaves the same module in
        // place.
        window_->openModule(path, false); // a drop or a recent file
        QCOMPARE(&app_->module(), module);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The main window refuses a drag of files while recording, and its close request is
        // refused too, leaving it visible.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window_.get(), &enter);
        QVERIFY(!enter.isAccepted());
        window_->close();
        QVERIFY(window_->isVisible());

        // Closing the dialog stops the recording; it closes once stopped.
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 10000);
        QVERIFY(!dialog->running());
        QVERIFY(!app_->recording());
        QVERIFY(commands.action(cmd::New)->isEnabled());
        const std::vector<std::uint8_t> bytes = readFile(path);
        QVERIFY(bytes.size() >= 44);
        // The stopped file is finished: its data-size field matches the bytes after the 44-byte
        // header.
        QCOMPARE(std::uint64_t{le32(bytes, 40)}, std::uint64_t{bytes.size() - 44});
    }

    void transportNotesAndEditsDuringARecordingLeaveTheFileAsTheModuleWas() {
        // A song of notes played twice, then a stop entry; recorded at twice
        // real time while the program plays, stops, takes typed notes (which
        // write cells and sound) and edits.
        platform::audio::SimulatedAudioSystem sim;
        // The simulated audio system replaces the current one; the previous one is put back once
        // the recording has finished.
        platform::audio::AudioSystem* previousSystem = platform::audio::setAudioSystem(&sim);
        Module& module = app_->liveModule();
        auto sample = std::make_unique<SampleData>(2000, false, true);
        // The sample value is computed in uint32, so values below 8000 wrap around, and the int16
        // cast undoes the wrap: f = 1 gives 97 - 8000 = -7903, and every value falls in -8000 to
        // 7999.
        for (std::uint32_t f = 0; f < sample->length(); ++f)
            sample->setValue(f, 0, static_cast<std::int16_t>((f * 97) % 16000 - 8000));
        module.setSampleData(0, std::move(sample));
        module.instrument(0).setVolume(64);
        Song& song = module.currentSong();
        // Notes on every other line from 0 to 14, alternating between tracks 0 and 2, with note
        // numbers 25 + line.
        for (int line = 0; line < 16; line += 2)
            song.block(0)->note(line, line % 4) = NoteCell{static_cast<std::uint8_t>(25 + line), 1};
        song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(0),
                                              SequenceEntry::stop()};
        options().set(optkey::PlaybackResolution, 1);
        options().set(optkey::RecordAsSampleRecordingSpeed, 200);
        options().set(optkey::RecordAsSampleStopAtSongEnd, 0);
        options().set(optkey::ToolbarEdit, 1);
        // The copy taken before recording starts is what the file must match at the end.
        const std::unique_ptr<Module> asItWas = module.copy();

        auto* dialog =
            static_cast<RecordDialog*>(window_->moduleWindows().open(cmd::RecordAsSample));
        const QString path = dir_.filePath(QStringLiteral("undisturbed.wav"));
        dialog->setDestination(path);
        dialog->record(false, false);
        QVERIFY(dialog->running());
        app_->play(false, false); // Play Song is no longer refused
        QVERIFY(app_->player().playing());
        NoteEntry& entry = window_->findChild<TrackerView*>()->entry();
        // Four typed keys during the recording, each followed by simulated audio time and a short
        // event wait, so the notes sound and are written.
        for (const std::uint16_t key : {0x2C, 0x2D, 0x2E, 0x11}) { // z x c w: notes
            entry.keyDown({Key::Other, 0, 0, key, {}, false});
            sim.advance(40);
            QTest::qWait(5);
        }
        app_->stop(); // STOP of the main window
        // Playing again, then the cell edit, gives the recording a live module that differs from
        // the copy.
        app_->play(true, true);
        sim.advance(60);
        // The edit writes note 60 into cell (0, 0) of block 0 through the editor, so it lands in
        // the live module.
        app_->editor().perform(makeCellEdit("Clear", app_->editor().module(), 0, 0,
                                            {0, 0, 16, 4, 0, 1}, [](CellGrid& cells) {
                                                cells.note(0, 0) = NoteCell{60, 1};
                                            }));
        app_->stop();
        // The stop entry after the second pass ends the recording by itself, with no message
        // shown.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 20000);
        QVERIFY(sink_.shown.empty());
        platform::audio::setAudioSystem(previousSystem);
        QVERIFY(app_->editor().modified()); // the typed notes and the edit landed

        // The module as it was when the recording began, rendered alone.
        Player alone;
        SongRecorder recorder(alone);
        RecordSettings settings = recordSettingsFromOptions();
        settings.askBeforeOverwriting = false;
        const QString rendered = dir_.filePath(QStringLiteral("alone.wav"));
        const RecordProgress progress = recorder.record(*asItWas, rendered.toStdString(), settings);
        QVERIFY(progress.songEnded);
        const std::vector<std::uint8_t> bytes = readFile(path);
        QVERIFY(bytes.size() > 44 + 1000);
        // Byte-for-byte equality shows that the transport, the typed notes and the edit never
        // reached the recording.
        QVERIFY(bytes == readFile(rendered));
        dialog->close();
    }

private:
    // Holds the state and data folders and the recorded files for the whole run; it is removed
    // with the test object.
    QTemporaryDir dir_;
    test::RecordingSink sink_;
    // Declared after sink_, so the sink exists when this scope takes it and outlives it when
    // members are destroyed in reverse order.
    ScopedMessageSink sinkScope_{sink_};
    // Filled by startDesktop in initTestCase and released by stopDesktop in cleanupTestCase.
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
};

// Runs the private slots in declaration order, with init before each test slot.
QTEST_MAIN(ModuleWindowsTest)
#include "module_windows_test.moc"
