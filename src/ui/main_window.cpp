/*
 * Builds the main window and connects it to the application. A CommandRouter owns the actions:
 * registerCommands binds each command id to a handler, plus an enabled or checked test for some,
 * and the menus and toolbar are then laid out from menuLayout and toolbarLayout using those same
 * actions. Model changes arrive through app.onChange and go to modelChanged. Option changes arrive
 * through observers that post to the main thread and update check marks, status or appearance.
 * File work is delegated to FileCommands, and routeKey splits keys between text controls, commands
 * and the tracker. The constructor's order matters: the status bar and files_ must exist before
 * commands register, and the instrument bar before model changes and module windows use it.
 */
#include "ui/main_window.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/block_edits.h"
#include "edit/module_editor.h"
#include "midi/output/midi_output.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "shell/discard_check.h"
#include "shell/manual_pages.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/gallery.h"
#include "ui/guarded.h"
#include "ui/main_window/export_module.h"
#include "ui/main_window/file_commands.h"
#include "ui/main_window/instrument_bar.h"
#include "ui/main_window/program_files.h"
#include "ui/midi/midi_windows.h"
#include "ui/module_windows.h"
#include "ui/plugins/plugin_windows.h"
#include "ui/sample_editor/sample_editor_install.h"
#include "ui/scopes/scopes_window.h"
#include "ui/startup.h"
#include "ui/status_parts.h"
#include "ui/synth_editor/synth_editor_commands.h"
#include "ui/toolbar_icons.h"
#include "ui/tools/tool_windows.h"
#include "ui/tracker/tracker_view.h"
#include "ui/ui_thread.h"
#include "ui/window_place.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <array>

namespace sx::ui {

namespace {

// Where the window goes when no place is kept for it: three quarters of the
// screen, in its middle (the classic 630 x 400 at 20, 20 is cramped on any
// screen of today).
QRect firstRunPlace() {
    // Without a primary screen the fixed 630 x 400 place at 20, 20 is used.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {20, 20, 630, 400};
    const QRect area = screen->availableGeometry();
    // For a 1920 x 1080 available area this gives 1440 x 810. The 630 x 400 floor is then clipped
    // to the area, so a screen only 600 wide gets its full width, and the rectangle is centred in
    // the area.
    const QSize size(std::max(630, area.width() * 3 / 4), std::max(400, area.height() * 3 / 4));
    QRect place(QPoint(0, 0), size.boundedTo(area.size()));
    place.moveCenter(area.center());
    return place;
}
// Line count given to blocks made by the New Block commands.
constexpr std::uint32_t kNewBlockLines = 64;

QString fromStd(std::string_view text) {
    // The explicit length means the view does not have to end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

MainWindow::MainWindow(SonorixApp& app, QWidget* parent)
    : QMainWindow(parent), app_(app), router_(new CommandRouter(this)) {
    setObjectName(QStringLiteral("SorxMainWin"));
    setAcceptDrops(true);
    setWindowIcon(programIcon());

    // The commands' keys work wherever the focus is in this window.
    addActions(router_->keyedActions());

    status_ = new StatusParts(this);
    setStatusBar(status_);
    // FileCommands is given the status bar, so the status bar has to be created first.
    files_ = new FileCommands(app_, *this, *status_);
    // After a save the title is rebuilt so the modified mark goes away.
    connect(files_, &FileCommands::saved, this, [this] { updateTitle(); });

    // registerCommands calls files_->registerCommands, so it has to come after files_ is created.
    registerCommands();
    tracker_ = new TrackerView(*this);
    // trackerPlace_ is the widget that takes the focus; setTrackerView replaces it, while routeKey
    // keeps using tracker_.
    trackerPlace_ = tracker_;
    setCentralWidget(tracker_);
    installToolWindows(*this);
    installModuleExport(*this);
    installMidiWindows(*this);
    buildToolbar();
    connectOptions();
    // The kept place for the main-window row is restored if there is one; otherwise firstRunPlace
    // is used.
    new WindowPlace(*this, WindowPositionTable::kMain, firstRunPlace());

    // The callback holds a raw this; the destructor clears it before the window is gone.
    app_.onChange = [this](const ChangeEvent& change) { modelChanged(change); };
    connect(&app_, &SonorixApp::playingChanged, this, &MainWindow::playStateChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    // After any command runs, the check marks, undo texts and enabled states are brought up to
    // date.
    connect(router_, &CommandRouter::commandRun, this, [this] { syncMarks(); });
    buildMenus();

    moduleWindows_ = new ModuleWindows(*this, app_);
    // The instrument box comes from buildToolbar, so the module windows have to be created after
    // it.
    moduleWindows_->acceptSampleDrops(instrumentBar_->instrumentBox());
    installSampleEditor(*this);
    installSynthEditor(*this);
    installPluginWindows(*this);
    installScopesWindow(*this);

    updateTitle();
    updateStatus();
    instrumentBar_->showInstruments();
    syncMarks();
    status_->notice(QStringLiteral("Ready."));
    trackerPlace_->setFocus();
}

MainWindow::~MainWindow() {
    // What calls into this window from outside Qt ends with it; its child
    // windows go with it (a recording still running stops then).
    for (const std::uint64_t id : optionObservers_)
        options().removeObserver(id);
    // The font listener also captures this, so it is cleared with an empty function.
    options().trackerFont().setListener({});
    app_.onChange = nullptr;
    // The places of this window and its tool windows, for the next run.
    saveKeptPlaces();
}

void MainWindow::setTrackerView(QWidget* view) {
    // takeCentralWidget releases ownership; deleteLater removes the old view only once control is
    // back in the event loop.
    QWidget* old = takeCentralWidget();
    if (old != nullptr) old->deleteLater();
    trackerPlace_ = view;
    setCentralWidget(view);
    view->setFocus();
}

void MainWindow::focusTracker() {
    if (trackerPlace_ != nullptr) trackerPlace_->setFocus();
}

void MainWindow::setCursor(StatusCursor cursor) {
    cursor_ = cursor;
    updateStatus();
}

// These forwarders leave all file state with FileCommands.
void MainWindow::openModule(const QString& path, bool askDiscard) {
    files_->openModule(path, askDiscard);
}

void MainWindow::postOpen(const QString& path) {
    files_->postOpen(path);
}

void MainWindow::autosaveNow() {
    files_->autosaveNow();
}

void MainWindow::offerRecovery() {
    files_->offerRecovery();
}

const Autosave& MainWindow::autosave() const {
    return files_->autosave();
}

// Returns true when the key was used. A false return leaves the key with the widget that received
// it.
bool MainWindow::routeKey(QKeyEvent* event, const QWidget* receiver, bool fromDialog) {
    // Only these take typed text. (An editable combo box is the focus proxy
    // of its own line edit.)
    const auto takesText = [](const QWidget* widget) {
        if (widget == nullptr) return false;
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
        return widget->inherits("QLineEdit") || widget->inherits("QAbstractSpinBox") ||
               widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit");
    };
    // Controls that take typed text keep every key; before the tracker exists nothing is routed.
    if (takesText(receiver) || tracker_ == nullptr) return false;
    const bool functionKey = event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35;
    // F1..F4 set the keyboard octave in the tracker before they are menu keys.
    if (!fromDialog && event->modifiers() == Qt::NoModifier && event->key() <= Qt::Key_F4 &&
        functionKey)
        return tracker_->keyPress(event);
    // A zero id means no command is bound to the key combination.
    if (const CommandId id = router_->commandForKeys(QKeySequence(event->keyCombination()))) {
        // Dialogs keep their own plain keys (Space on a button, Esc to close).
        if (fromDialog && (event->modifiers() & Qt::ControlModifier) == 0 && !functionKey)
            return false;
        router_->trigger(id); // a disabled command's key does nothing else either
        return true;
    }
    // Keys bound to no command go to the tracker's auditionKey, whose answer is returned.
    return tracker_->auditionKey(event);
}

void MainWindow::registerCommands() {
    CommandRouter& r = *router_;
    ModuleEditor& editor = app_.editor();
    // File. While a recording reads the module nothing may replace it.
    files_->registerCommands(r);
    // Exit is disabled while recording.
    r.handle(
        cmd::Exit, [this] { close(); }, [this] { return !app_.recording(); });
    // Edit
    r.handle(
        cmd::Undo, [&editor] { editor.undo(); }, [&editor] { return editor.canUndo(); });
    r.handle(
        cmd::Redo, [&editor] { editor.redo(); }, [&editor] { return editor.canRedo(); });
    r.handle(cmd::AffectAllCommandPages,
             [] { options().toggle(optkey::EditAffectAllCommandPages); });
    // Blocks
    r.handle(cmd::NewBlock, [this] { insertBlock(false); });
    r.handle(cmd::NewBlockAfterLast, [this] { insertBlock(true); });
    // Both delete commands need more than one block, so a song cannot lose its last block through
    // them.
    r.handle(
        cmd::DeleteCurrentBlock, [this] { deleteBlock(false); },
        [this] { return app_.module().currentSong().blockCount() > 1; });
    r.handle(
        cmd::DeleteLastBlock, [this] { deleteBlock(true); },
        [this] { return app_.module().currentSong().blockCount() > 1; });
    // MIDI
    r.handleChecked(
        cmd::MidiActive,
        [this] {
            // A false return from setMidiActive means the output could not be opened; the mark
            // then stays as it was, because the checked test reads midiActive again.
            if (!app_.midi().setMidiActive(!app_.midi().midiActive(), &app_.module()))
                showStatus(MidiOutput::kOpenFailedText);
        },
        [this] { return app_.midi().midiActive(); });
    r.handleChecked(
        cmd::UseMidiMapper,
        [this] {
            if (!app_.midi().setMapperMode(!app_.midi().mapperMode(), &app_.module()))
                showStatus(MidiOutput::kOpenFailedText);
        },
        [this] { return app_.midi().mapperMode(); });
    // GM on and off are offered only while MIDI output is active.
    r.handle(
        cmd::GmSystemOn, [this] { app_.midi().gmOn(&app_.module().currentSong(), true); },
        [this] { return app_.midi().midiActive(); });
    r.handle(
        cmd::GmSystemOff, [this] { app_.midi().gmOff(&app_.module().currentSong(), true); },
        [this] { return app_.midi().midiActive(); });
    // Settings
    for (const CommandId id :
         {cmd::PlaybackSettings, cmd::DisplaySettings, cmd::KeyboardSettings, cmd::MiscSettings})
        r.handle(id, [this, id] { openDialog(id); });
    // Responsive and Solid write the same option as 1 and 0; syncMarks shows them as a pair.
    r.handle(cmd::PlaybackResponsive, [] { options().set(optkey::PlaybackResponsive, 1); });
    r.handle(cmd::PlaybackSolid, [] { options().set(optkey::PlaybackResponsive, 0); });
    r.handle(cmd::LoadSettings, [this] {
        // A false return from loading the settings file leaves the marks and status as they are.
        if (!loadSettingsFile(this)) return;
        syncMarks();
        updateStatus();
    });
    r.handle(cmd::SaveSettings, [this] {
        saveSettingsFile(*status_);
        saveKeptPlaces(); // no older than the settings
    });
    r.handle(cmd::SaveSettingsAs, [this] { saveSettingsFileAs(this); });
    // Help
    // The page of the window the user is in (F1 in a dialog opens its section).
    r.handle(cmd::HelpTopics, [this] {
        const QWidget* active = QApplication::activeWindow();
        const QString title = active != nullptr ? shownTitle(active) : QString();
        // The second argument tells manualPageFor that the main window, or no window at all, is
        // active.
        openManual(QString::fromStdString(
            manualPageFor(title.toStdString(), active == nullptr || active == this)));
    });
    r.handle(cmd::About, [this] { openDialog(cmd::About); });
    // Transport and modes
    r.handle(cmd::PlaySong, [this] { app_.play(false, false); });
    r.handle(cmd::ContinueSong, [this] { app_.play(false, true); });
    r.handle(cmd::PlayBlock, [this] { app_.play(true, false); });
    r.handle(cmd::ContinueBlock, [this] { app_.play(true, true); });
    r.handle(cmd::Stop, [this] { app_.stop(); });
    // Toggles only write the option; the check marks follow through the observers set up in
    // connectOptions.
    r.handle(cmd::Editing, [] { options().toggle(optkey::ToolbarEdit); });
    r.handle(cmd::Spacing, [] { options().toggle(optkey::ToolbarSpacing); });
    r.handle(cmd::Chords, [] { options().toggle(optkey::ToolbarChord); });
    r.handle(cmd::FollowSong, [] { options().toggle(optkey::DisplayFollowSong); });
    r.handle(cmd::ShowAllCommandPages, [] { options().toggle(optkey::DisplayAllCommandPages); });
    r.handle(cmd::TrackMeters, [] { options().toggle(optkey::DisplayTrackMeters); });
    r.handle(cmd::TrackScopes, [] { options().toggle(optkey::DisplayTrackScopes); });
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    for (const MenuSpec& spec : menuLayout()) {
        QMenu* menu = bar->addMenu(fromStd(spec.title));
        // A stack of open menus: SubmenuBegin pushes a new submenu, SubmenuEnd pops it, and each
        // item goes into the top one. The stack starts again for every top-level menu.
        std::vector<QMenu*> open{menu};
        for (const MenuItem& item : spec.items) {
            switch (item.kind) {
            case MenuItemKind::Command:
                open.back()->addAction(router_->action(item.id));
                break;
            case MenuItemKind::Separator:
                open.back()->addSeparator();
                break;
            case MenuItemKind::SubmenuBegin:
                open.push_back(open.back()->addMenu(fromStd(item.title)));
                break;
            case MenuItemKind::SubmenuEnd:
                open.pop_back();
                break;
            case MenuItemKind::RecentFiles:
                // FileCommands is given this submenu to fill.
                files_->attachRecentMenu(open.back()->addMenu(QStringLiteral("Recent &Files")));
                break;
            }
        }
    }
}

void MainWindow::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    for (const CommandId id : toolbarLayout()) {
        // A zero id in the layout stands for a separator.
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = router_->action(id);
        // Icons are drawn for the current palette; changeEvent draws them again when the theme
        // changes.
        action->setIcon(toolbarIcon(id, palette()));
        bar->addAction(action);
        // The button gets the action's tooltip as its accessible name.
        if (QWidget* button = bar->widgetForAction(action))
            button->setAccessibleName(action->toolTip());
    }
    // The break makes the instrument bar start a new toolbar row.
    addToolBarBreak();
    instrumentBar_ = new InstrumentBar(app_, this);
    addToolBar(instrumentBar_);
    // Finishing in the instrument bar gives the focus back to the tracker.
    connect(instrumentBar_, &InstrumentBar::finished, this, [this] { focusTracker(); });
}

void MainWindow::connectOptions() {
    const auto observe = [this](std::uint32_t key) {
        // Every observer id is stored so the destructor can remove it.
        optionObservers_.push_back(options().addObserver(key, [this](const OptionEntry&) {
            // Options may be set on any thread; the marks follow on ours.
            postToMain([window = QPointer<MainWindow>(this)] {
                if (window) window->syncMarks();
            });
        }));
    };
    for (const std::uint32_t key :
         {optkey::ToolbarEdit, optkey::ToolbarSpacing, optkey::ToolbarChord,
          optkey::DisplayFollowSong, optkey::DisplayAllCommandPages, optkey::DisplayTrackMeters,
          optkey::DisplayTrackScopes, optkey::PlaybackResponsive, optkey::EditAffectAllCommandPages,
          optkey::KeyboardOctaves})
        observe(key);
    appearance_ = std::make_unique<CoalescedCall>([window = QPointer<MainWindow>(this)] {
        if (window) emit window->appearanceChanged();
    });
    // These appearance options all post to the one appearance_ call. Some keys, such as
    // DisplayTrackMeters, also appear in the list above because they change a check mark as well.
    for (const std::uint32_t key :
         {optkey::DisplayColorBackground, optkey::DisplayColorNote, optkey::DisplayColorInstrNum,
          optkey::DisplayColorCommand, optkey::DisplayColorLevel1, optkey::DisplayColorLevel2,
          optkey::DisplayColorSelection, optkey::DisplayGapInstrNumCommand,
          optkey::DisplayGapCommandLevel, optkey::DisplayGapLevelBytes,
          optkey::DisplaySettingsShowTrackNames, optkey::DisplayLineNumberingStartsAt1,
          optkey::DisplayNoLeading0sInLineNumbers, optkey::DisplayAllCommandPages,
          optkey::DisplayTrackMeters, optkey::DisplayTrackScopes})
        optionObservers_.push_back(
            options().addObserver(key, [this](const OptionEntry&) { appearance_->post(); }));
    options().trackerFont().setListener([this] { appearance_->post(); });
    // Numbering from 1 or 0 also changes the line numbers shown in the status bar.
    optionObservers_.push_back(
        options().addObserver(optkey::DisplayLineNumberingStartsAt1, [this](const OptionEntry&) {
            postToMain([window = QPointer<MainWindow>(this)] {
                if (window) window->updateStatus();
            });
        }));
    optionObservers_.push_back(
        options().addObserver(optkey::DisplayFollowSystemColours, [this](const OptionEntry& row) {
            // Only switching system colours on applies the palette; switching it off keeps the
            // current colours.
            if (row.value() != 0)
                postToMain([window = QPointer<MainWindow>(this)] {
                    if (window) window->applySystemColours();
                });
        }));
}

void MainWindow::syncMarks() {
    const Options& table = options();
    router_->setChecked(cmd::Editing, table.get(optkey::ToolbarEdit) != 0);
    router_->setChecked(cmd::Spacing, table.get(optkey::ToolbarSpacing) != 0);
    router_->setChecked(cmd::Chords, table.get(optkey::ToolbarChord) != 0);
    const bool follow = table.get(optkey::DisplayFollowSong) != 0;
    router_->setChecked(cmd::FollowSong, follow);
    router_->setChecked(cmd::ShowAllCommandPages, table.get(optkey::DisplayAllCommandPages) != 0);
    router_->setChecked(cmd::TrackMeters, table.get(optkey::DisplayTrackMeters) != 0);
    router_->setChecked(cmd::TrackScopes, table.get(optkey::DisplayTrackScopes) != 0);
    // Follow Song drives the follower as well as its check mark.
    app_.follower().setFollowing(follow);
    router_->setChecked(cmd::AffectAllCommandPages,
                        table.get(optkey::EditAffectAllCommandPages) != 0);
    const bool responsive = table.get(optkey::PlaybackResponsive) != 0;
    router_->setChecked(cmd::PlaybackResponsive, responsive);
    router_->setChecked(cmd::PlaybackSolid, !responsive);
    const bool playing = app_.player().playing();
    // The Continue marks are on only while the matching kind of playback runs.
    router_->setChecked(cmd::ContinueSong, playing && app_.player().isPlayingSong());
    router_->setChecked(cmd::ContinueBlock, playing && app_.player().isPlayingBlock());
    // instrumentBar_ is created in buildToolbar, so it may not exist yet.
    if (instrumentBar_ != nullptr) instrumentBar_->showOctaves();
    updateUndoTexts();
    // refresh brings the actions' enabled states up to date after the marks are set.
    router_->refresh();
}

void MainWindow::updateUndoTexts() {
    const std::string_view undo = app_.editor().undoName();
    const std::string_view redo = app_.editor().redoName();
    // An undo name of "Load Instrument" gives "&Undo Load Instrument"; an empty name gives plain
    // "&Undo".
    router_->action(cmd::Undo)->setText(undo.empty() ? QStringLiteral("&Undo")
                                                     : QStringLiteral("&Undo ") + fromStd(undo));
    router_->action(cmd::Redo)->setText(redo.empty() ? QStringLiteral("&Redo")
                                                     : QStringLiteral("&Redo ") + fromStd(redo));
}

void MainWindow::modelChanged(const ChangeEvent& change) {
    // FileCommands sees every change before the window reacts to it.
    files_->moduleChanged(change);
    switch (change.what) {
    case ModelChange::Module:
        // A replaced module redraws all instruments and then falls through to rebuild the title.
        instrumentBar_->showInstruments();
        [[fallthrough]];
    case ModelChange::SongList:
    case ModelChange::SongName:
    case ModelChange::Modified:
        updateTitle();
        break;
    case ModelChange::Instrument:
        // Only the changed instrument, at change.index, is redrawn.
        instrumentBar_->showInstruments(change.index);
        break;
    case ModelChange::InstrumentSelection:
        instrumentBar_->showInstruments();
        break;
    default:
        break;
    }
    // Whatever the change, the status values, undo texts and enabled states are refreshed.
    updateStatus();
    updateUndoTexts();
    router_->refresh();
}

void MainWindow::playStateChanged(PlayState state) {
    // The Continue buttons show what is playing (2 song, 1 block).
    router_->setChecked(cmd::ContinueSong, state == PlayState::PlayingSong);
    router_->setChecked(cmd::ContinueBlock, state == PlayState::PlayingBlock);
}

void MainWindow::updateTitle() {
    // "[*]" after the song's name is where the desktop shows the modified
    // mark; a "[*]" in the name itself must not be taken for it.
    QString title = QString::fromStdString(sx::windowTitle(&app_.module()));
    // For example, "My[*]Tune - Sonorix V" becomes "My[ * ]Tune - Sonorix V", and the insert below
    // then gives "My[ * ]Tune[*] - Sonorix V".
    title.replace(QLatin1String("[*]"), QLatin1String("[ * ]"));
    const qsizetype dash = title.lastIndexOf(QLatin1String(" - Sonorix V"));
    // Without the " - Sonorix V" suffix, the mark goes at the end of the title.
    title.insert(dash < 0 ? title.size() : dash, QLatin1String("[*]"));
    setWindowTitle(title);
    // Qt shows or hides the "[*]" mark based on this flag.
    setWindowModified(app_.editor().modified());
}

void MainWindow::updateStatus() {
    status_->setValues(statusValues(app_.module(), cursor_,
                                    options().get(optkey::DisplayLineNumberingStartsAt1) != 0));
}

void MainWindow::insertBlock(bool afterLast) {
    const Module& module = app_.module();
    const Song& song = module.currentSong();
    // Appending puts the new block after the last one; otherwise it goes in at the current block's
    // index, ahead of the current block.
    const std::size_t index = afterLast ? song.blockCount() : song.position().block();
    // The new block gets the song's channel count.
    auto block = std::make_unique<Block>(kNewBlockLines, static_cast<int>(song.channels()));
    app_.editor().perform(BlockListEdit::insert("New Block", module, module.currentSongIndex(),
                                                index, std::move(block)));
}

void MainWindow::deleteBlock(bool last) {
    const Module& module = app_.module();
    const Song& song = module.currentSong();
    // With last set, the index is blockCount - 1; the command's enabled test keeps blockCount
    // above 1.
    const std::size_t index = last ? song.blockCount() - 1 : song.position().block();
    app_.editor().perform(
        BlockListEdit::remove("Delete Block", module, module.currentSongIndex(), index));
}

SettingsDialog* MainWindow::openDialog(CommandId id) {
    // One dialog is kept per id. The QPointer becomes null when a dialog is deleted, and the next
    // call then makes a new one.
    QPointer<SettingsDialog>& dialog = dialogs_[id];
    if (!dialog) {
        switch (id) {
        case cmd::PlaybackSettings:
            dialog = makePlaybackDialog(this);
            break;
        case cmd::DisplaySettings:
            dialog = makeDisplayDialog(this);
            break;
        case cmd::KeyboardSettings:
            dialog = makeKeyboardDialog(this);
            break;
        case cmd::MiscSettings:
            dialog = makeMiscDialog(this);
            break;
        case cmd::About:
            dialog = makeAboutDialog(this);
            break;
        // Ids without a dialog return nullptr and open nothing.
        default:
            return nullptr;
        }
    }
    // An existing dialog is reused rather than made again.
    dialog->openModeless();
    return dialog;
}

std::vector<MainWindow::GalleryEntry> MainWindow::galleryEntries() {
    std::vector<GalleryEntry> entries;
    // The meters still, at levels a song might reach, and the play line a
    // few lines below the cursor (as with Follow Song off), so that the
    // picture shows them and stays the same from run to run.
    static constexpr std::array<float, 16> kShownLevels{0.92f, 0.45f, 0.2f,  0.7f,  0.06f, 1.0f,
                                                        0.3f,  0.55f, 0.8f,  0.12f, 0.4f,  0.65f,
                                                        0.03f, 0.5f,  0.25f, 0.75f};
    // The first entry is the main window itself: meters frozen at fixed levels and the play line
    // four lines below the cursor, so every run produces the same picture.
    entries.push_back({[this]() -> QWidget* {
                           tracker().freezeMeters(kShownLevels);
                           tracker().showPlayLine(tracker().entry().line() + 4);
                           return this;
                       },
                       [this] {
                           // The cleanup unfreezes the meters with empty levels and hides the play
                           // line with -1.
                           tracker().freezeMeters({});
                           tracker().showPlayLine(-1);
                       }});
    for (GalleryEntry& entry : moduleWindows_->galleryEntries())
        entries.push_back(std::move(entry));
    for (const CommandId id : {cmd::PlaybackSettings, cmd::DisplaySettings, cmd::KeyboardSettings,
                               cmd::MiscSettings, cmd::About}) {
        entries.push_back({[this, id]() -> QWidget* { return openDialog(id); },
                           [this, id] {
                               // The cleanup closes the dialog only if it still exists.
                               if (dialogs_[id]) dialogs_[id]->close();
                           }});
    }
    // The shared pointer lets the show and cleanup functions, which are stored separately, refer
    // to the same save dialog.
    auto saveDialog = std::make_shared<QPointer<QWidget>>();
    entries.push_back({[this, saveDialog]() -> QWidget* {
                           *saveDialog = files_->showSaveAsDialog();
                           return saveDialog->data();
                       },
                       [saveDialog] {
                           if (*saveDialog) (*saveDialog)->deleteLater();
                       }});
    // Entries added from outside this file come last.
    entries.insert(entries.end(), extraGallery_.begin(), extraGallery_.end());
    return entries;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing is refused while recording, with the refusal text in the status bar.
    if (app_.recording()) {
        showStatus(SonorixApp::kRecordingRefusal);
        event->ignore();
        return;
    }
    // leave starts false, so the window stays open unless confirmDiscard returns true.
    bool leave = false;
    guardedCall([&] { leave = confirmDiscard(app_.editor()); });
    if (!leave) {
        event->ignore();
        return;
    }
    // Playback stops and the dialogs and module windows close before the close is accepted.
    app_.stop();
    for (auto& [id, dialog] : dialogs_)
        if (dialog) dialog->close();
    moduleWindows_->closeAll();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drops that FileCommands accepts are taken; other drags stay ignored.
    if (files_->acceptsDrop(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (files_->drop(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::changeEvent(QEvent* event) {
    // The base handler runs first, so palette() already holds the new colours.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
        // The desktop's theme changed: icons and, when followed, the
        // tracker's colours go with it.
        for (const CommandId id : toolbarLayout())
            if (id != 0) router_->action(id)->setIcon(toolbarIcon(id, palette()));
    }
    // The tracker's colours are reset only on palette changes, and only while system colours are
    // followed.
    if (event->type() == QEvent::PaletteChange &&
        options().get(optkey::DisplayFollowSystemColours) != 0)
        applySystemColours();
}

void MainWindow::applySystemColours() {
    setColoursFromPalette(palette());
}

void MainWindow::applicationStateChanged(Qt::ApplicationState state) {
    const bool inactive = state != Qt::ApplicationActive;
    // Leaving the application passes the freeze-scrolling option along with the inactive flag;
    // coming back also refreshes the status values.
    app_.setInactive(inactive, options().get(optkey::MiscFreezeScrollingWhenInactive) != 0);
    if (!inactive) updateStatus();
}

} // namespace sx::ui
