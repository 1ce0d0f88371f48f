/*
 * Keeps the module's windows (sequences, block list, songs, properties dialogs, effects,
 * instrument windows, recording) for the main window, and runs the instrument and sequence
 * commands that need no window. Each command in kWindowCommands goes to open, which builds its
 * window with make on first use and keeps it in windows_ through a QPointer, so a window Qt has
 * destroyed is built again next time. galleryEntries reuses open and window to show and close
 * every window, plus one entry for the envelopes page. Deleting instruments and putting a block
 * into the sequence are performed through the module editor as named edits.
 */
#include "ui/module_windows.h"

#include "app/message_sink.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "edit/sequence_edit.h"
#include "edit/slot_edits.h"
#include "edit/song_structure.h"
#include "midi/output/midi_output.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/instruments/instrument_windows.h"
#include "ui/instruments/sample_loading.h"
#include "ui/instruments/tool_window.h"
#include "ui/recording/record_dialog.h"
#include "ui/song/model_dialog.h"
#include "ui/song/song_windows.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTabWidget>

namespace sx::ui {

namespace {

// The commands that show a window of this set.
constexpr CommandId kWindowCommands[] = {
    cmd::PlayingSequence,
    cmd::SectionSequence,
    cmd::BlockList,
    cmd::SelectSong,
    cmd::BlockProperties,
    cmd::SongProperties,
    cmd::SongTempo,
    cmd::Effects,
    cmd::ControllerCommands,
    cmd::ModuleAnnotation,
    cmd::InstrumentProperties,
    cmd::InstrumentList,
    cmd::InstrumentPool,
    cmd::RecordAsSample,
};

// Every sample file we read first (what the dialog shows), then the
// classic choices.
const QString kInstrumentFilters =
    QStringLiteral("Sample Files (*.wav *.aif *.aiff *.snd *.svx *.iff *.8svx *.maud *.flac "
                   "*.ogg *.oga *.opus *.mp3);;"
                   "All Files (*);;RIFF WAVE Samples (*.wav);;AIFF Samples (*.aif *.snd);;"
                   "IFF 8SVX Samples (*.svx *.iff);;IFF MAUD Samples (*.maud);;"
                   "FLAC, Ogg and MP3 (*.flac *.ogg *.oga *.opus *.mp3)");

} // namespace

// Parented to the main window, so Qt deletes this object with it; the commands are registered at
// once, before any can be triggered.
ModuleWindows::ModuleWindows(MainWindow& window, SonorixApp& app)
    : QObject(&window), main_(window), app_(app) {
    registerCommands();
}

void ModuleWindows::registerCommands() {
    // Where handle gets a second lambda, it is the command's condition: Delete Instrument only
    // while the current slot is in use, Reset Presets only while MIDI output is active.
    CommandRouter& r = main_.commands();
    for (const CommandId id : kWindowCommands)
        r.handle(id, [this, id] { open(id); });
    r.handle(cmd::InstrumentFromDisk, [this] { loadInstrumentFromDisk(); });
    r.handle(
        cmd::DeleteInstrument, [this] { deleteInstrument(); },
        [this] {
            const Module& module = app_.module();
            return module.slotInUse(module.currentInstrument());
        });
    r.handle(cmd::DeleteUnusedInstruments, [this] { deleteUnusedInstruments(); });
    r.handle(cmd::BlockIntoSequence, [this] { blockIntoSequence(); });
    r.handle(
        cmd::ResetPresets, [this] { app_.midi().resetPresetsAndBenders(app_.module()); },
        [this] { return app_.midi().midiActive(); });
}

// Builds a fresh window for id, parented to the main window; an id it does not know gives nullptr,
// which open passes back to its caller.
QWidget* ModuleWindows::make(CommandId id) {
    QWidget* parent = &main_;
    switch (id) {
    case cmd::PlayingSequence:
        return makePlayingSequenceWindow(app_, parent);
    case cmd::SectionSequence:
        return makeSectionSequenceWindow(app_, parent);
    case cmd::BlockList:
        return makeBlockListWindow(app_, parent);
    case cmd::SelectSong:
        return makeSongListWindow(app_, parent);
    case cmd::BlockProperties:
        return makeBlockPropertiesDialog(app_, parent);
    case cmd::SongProperties:
        return makeSongPropertiesDialog(app_, parent);
    case cmd::SongTempo:
        return makeSongTempoDialog(app_, parent);
    case cmd::Effects:
        return makeEffectsDialog(app_, parent);
    case cmd::ControllerCommands:
        return makeControllerCommandsDialog(app_, parent);
    case cmd::ModuleAnnotation:
        return makeAnnotationDialog(app_, parent);
    case cmd::InstrumentProperties:
        return makeInstrumentPropertiesDialog(app_, parent);
    case cmd::InstrumentList:
        // The instrument list's callback opens Instrument Properties through open, so it reuses
        // that dialog if it already exists.
        return makeInstrumentListWindow(app_, parent, [this] { open(cmd::InstrumentProperties); });
    case cmd::InstrumentPool:
        return makeInstrumentPoolWindow(app_, parent);
    case cmd::RecordAsSample: {
        auto* dialog = new RecordDialog(app_, parent);
        // Recording starting or stopping changes which commands apply, so the router re-checks
        // their conditions.
        connect(dialog, &RecordDialog::recordingChanged, this,
                [this] { main_.commands().refresh(); });
        return dialog;
    }
    default:
        return nullptr;
    }
}

QWidget* ModuleWindows::open(CommandId id) {
    // operator[] adds an empty entry on first use; the QPointer becomes null once its widget is
    // destroyed, so that case also rebuilds the window.
    QPointer<QWidget>& window = windows_[id];
    if (!window) window = make(id);
    if (!window) return nullptr;
    // Dialogs are shown modeless and tool windows through their own open; any other widget is
    // returned without being shown here.
    if (auto* dialog = qobject_cast<SettingsDialog*>(window.data()))
        dialog->openModeless();
    else if (auto* tool = qobject_cast<ToolWindow*>(window.data()))
        tool->open();
    return window;
}

QWidget* ModuleWindows::window(CommandId id) const {
    // Uses find rather than operator[], so asking never adds an entry; a window never made or
    // already destroyed gives nullptr.
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.data();
}

void ModuleWindows::closeAll() {
    // Closes without forgetting: entries stay in windows_, and destroyed ones are skipped by the
    // null check.
    for (auto& [id, window] : windows_)
        if (window) window->close();
}

std::vector<MainWindow::GalleryEntry> ModuleWindows::galleryEntries() {
    std::vector<MainWindow::GalleryEntry> entries;
    // Each entry pairs an opener with a closer; the closer acts only on a window that already
    // exists, so it never builds one.
    for (const CommandId id : kWindowCommands)
        entries.push_back({[this, id]() -> QWidget* { return open(id); },
                           [this, id] {
                               if (QWidget* shown = window(id)) shown->close();
                           }});
    // The envelopes have a page of their own in Instrument Properties.
    entries.push_back({[this]() -> QWidget* {
                           QWidget* shown = open(cmd::InstrumentProperties);
                           // The tab widget is found by its object name; if the dialog has none,
                           // it opens on whatever page it was showing.
                           auto* pages =
                               shown == nullptr
                                   ? nullptr
                                   : shown->findChild<QTabWidget*>(QStringLiteral("pages"));
                           if (pages != nullptr) pages->setCurrentIndex(1);
                           return shown;
                       },
                       [this] {
                           if (QWidget* shown = window(cmd::InstrumentProperties)) shown->close();
                       },
                       QStringLiteral("Instrument Properties - Envelopes")});
    return entries;
}

void ModuleWindows::acceptSampleDrops(QComboBox* instrumentBox) {
    // The box and its name field: the slot shown takes the files.
    const auto current = [this](QPoint) { return app_.module().currentInstrument(); };
    new SampleDropTarget(app_, instrumentBox, current);
    if (QLineEdit* field = instrumentBox->lineEdit()) new SampleDropTarget(app_, field, current);
}

void ModuleWindows::loadInstrumentFromDisk() {
    // The dialog starts in the instrument default folder; Cancel gives an empty path and nothing
    // is loaded.
    const QString path =
        QFileDialog::getOpenFileName(&main_, QStringLiteral("Load Instrument"),
                                     QString::fromStdString(options().defaultDirectories().get(
                                         DefaultDirectories::Which::Instrument)),
                                     kInstrumentFilters);
    if (path.isEmpty()) return;
    loadSampleFiles(app_, app_.module().currentInstrument(), {path});
}

void ModuleWindows::deleteInstrument() {
    const Module& module = app_.module();
    const int slot = module.currentInstrument();
    // The single slot is passed as a span of one element, the same edit that clears several slots.
    app_.editor().perform(
        makeClearSlotsEdit("Delete Instrument", module, std::span<const int>(&slot, 1)));
}

void ModuleWindows::deleteUnusedInstruments() {
    const Module& module = app_.module();
    const std::vector<int> unused = unusedSlots(module);
    // The edit is performed even when nothing is unused, and the status then reads "0 unused
    // instruments deleted."
    app_.editor().perform(makeClearSlotsEdit("Delete Unused Instruments", module, unused));
    // Undo brings them back, so no question; the count is worth telling.
    showStatus(unused.size() == 1 ? std::string("1 unused instrument deleted.")
                                  : std::to_string(unused.size()) + " unused instruments deleted.");
}

void ModuleWindows::blockIntoSequence() {
    const Module& module = app_.module();
    SongPosition& position = module.currentSong().position();
    const std::uint32_t block = position.block();
    const std::size_t sequence = position.sequence();
    const std::size_t at = position.position();
    // Inserts the current block before the current entry; a position past the end is clamped, so
    // position 7 in a five-entry sequence appends at index 5. A sequence index that does not exist
    // leaves the set unchanged.
    app_.editor().perform(makeSequenceEdit(
        "Block into Sequence", module, module.currentSongIndex(), [&](SequenceSet& set) {
            if (PlayingSequence* target = set.sequences.get(sequence)) {
                auto& entries = target->entries();
                entries.insert(entries.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(at, entries.size())),
                               SequenceEntry::block(block));
            }
        }));
    // The position stays on the entry it was at, now one further down.
    position.setPosition(indexAfterInsert(position.position(), at));
    // Position listeners redraw the cursor on its new entry index.
    notifyChange(ModelChange::Position);
}

} // namespace sx::ui
