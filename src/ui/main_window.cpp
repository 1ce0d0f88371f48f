#include "ui/main_window.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/options_location.h"
#include "edit/block_edits.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "edit/open_song.h"
#include "edit/slot_edits.h"
#include "files/module_loader.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "midi/output/midi_output.h"
#include "samples/instrument_pool.h"
#include "shell/autosave.h"
#include "shell/discard_check.h"
#include "shell/module_saving.h"
#include "shell/recent_files.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/guarded.h"
#include "ui/module_windows.h"
#include "ui/startup.h"
#include "ui/status_parts.h"
#include "ui/toolbar_icons.h"
#include "ui/tools/tool_windows.h"
#include "ui/tracker/tracker_view.h"
#include "ui/ui_thread.h"
#include "ui/window_place.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

namespace sx::ui {

namespace {

constexpr int kDefaultX = 20, kDefaultY = 20, kDefaultWidth = 630, kDefaultHeight = 400;
constexpr std::uint32_t kNewBlockLines = 64;

const QString kModuleFilters = QStringLiteral(
    "Music Modules (*.srx *.mod *.s3m *.xm *.it);;SRX/Sonorix Music Modules (*.srx);;"
    "MOD (Protracker) Modules (*.mod);;S3M Modules (*.s3m);;XM Modules (*.xm);;"
    "ImpulseTracker modules (*.it);;All Files (*)");
const QString kConfigFilter = QStringLiteral("Config Files (*.cfg)");

QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only these take typed text; command keys leave them alone. (An editable
// combo box is the focus proxy of its own line edit.)
bool takesText(const QWidget* widget) {
    if (widget == nullptr) return false;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return widget->inherits("QLineEdit") || widget->inherits("QAbstractSpinBox") ||
           widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit");
}

QString manualIndex() {
    const QStringList places = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/sonorix/manual"),
        QStringLiteral(SONORIX_DOC_DIR "/manual"),
        QStringLiteral(SONORIX_SOURCE_DIR "/docs/manual"),
    };
    for (const QString& place : places) {
        const QString index = QDir(place).filePath(QStringLiteral("index.html"));
        if (QFileInfo::exists(index)) return QFileInfo(index).canonicalFilePath();
    }
    return {};
}

} // namespace

MainWindow::MainWindow(SonorixApp& app, QWidget* parent)
    : QMainWindow(parent), app_(app), router_(new CommandRouter(this)) {
    setObjectName(QStringLiteral("SorxMainWin"));
    setAcceptDrops(true);
    setWindowIcon(programIcon());

    qApp->installEventFilter(this);

    status_ = new StatusParts(this);
    setStatusBar(status_);

    registerCommands();
    tracker_ = new TrackerView(*this);
    trackerPlace_ = tracker_;
    setCentralWidget(tracker_);
    installToolWindows(*this);
    buildToolbar();
    connectOptions();

    // Place and size: the stored "Main" row, else (20, 20) 630 x 400.
    resize(kDefaultWidth, kDefaultHeight);
    move(kDefaultX, kDefaultY);
    if (const WindowPositionEntry* row =
            options().windowPositions().findByNumber(WindowPositionTable::kMain))
        restoreWindowPlace(*this, storedPlace(*row), nullptr);

    app_.onChange = [this](const ChangeEvent& change) { modelChanged(change); };
    app_.onPlayState = [this](PlayState state) { playStateChanged(state); };
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    connect(router_, &CommandRouter::commandRun, this, [this] { syncMarks(); });

    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QByteArray home = qgetenv("HOME");
    autosave_ =
        std::make_unique<Autosave>(autosaveDirectory(state.isEmpty() ? nullptr : state.constData(),
                                                     home.isEmpty() ? nullptr : home.constData()),
                                   static_cast<long>(::getpid()));
    const std::filesystem::path stateFolder = autosave_->file().parent_path();
    recent_ = std::make_unique<RecentFiles>(stateFolder.empty() ? std::filesystem::path{}
                                                                : stateFolder / "recent-files");
    recent_->load();
    autosaveTimer_.setSingleShot(false);
    connect(&autosaveTimer_, &QTimer::timeout, this, [this] { autosaveNow(); });
    buildMenus(); // the recent files are known now
    restartAutosaveTimer();

    moduleWindows_ = std::make_unique<ModuleWindows>(*this, app_);
    moduleWindows_->acceptSampleDrops(instrumentBox_);

    updateTitle();
    updateStatus();
    updateInstrumentBox();
    syncMarks();
    status_->notice(QStringLiteral("Ready."));
    trackerPlace_->setFocus();
}

MainWindow::~MainWindow() {
    // First: a recording still running ends before anything it reads goes.
    moduleWindows_.reset();
    // The tracker and the tool windows listen to this window: they go
    // before its members do.
    delete findChild<QObject*>(QStringLiteral("toolWindows"), Qt::FindDirectChildrenOnly);
    delete tracker_;
    tracker_ = nullptr;
    noteKeys = nullptr;
    for (const std::uint64_t id : optionObservers_)
        options().removeObserver(id);
    options().trackerFont().setListener({});
    app_.onChange = nullptr;
    changeListeners_.clear();
    app_.onPlayState = nullptr;
    // A clean end: nothing is left to recover.
    autosave_->discard();
}

void MainWindow::setTrackerView(QWidget* view) {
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

void MainWindow::registerCommands() {
    CommandRouter& r = *router_;
    ModuleEditor& editor = app_.editor();
    // File. While a recording reads the module nothing may replace it.
    const auto notRecording = [this] { return !app_.recording(); };
    r.handle(
        cmd::New, [this] { newModule(); }, notRecording);
    r.handle(
        cmd::Open, [this] { openWithDialog(); }, notRecording);
    r.handle(
        cmd::OpenSong, [this] { openSong(); }, notRecording);
    r.handle(cmd::Save, [this] { save(); });
    r.handle(cmd::SaveAs, [this] { saveAs(); });
    r.handle(
        cmd::Exit, [this] { close(); }, notRecording);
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
    r.handle(
        cmd::DeleteCurrentBlock, [this] { deleteBlock(false); },
        [this] { return app_.module().currentSong().blockCount() > 1; });
    r.handle(
        cmd::DeleteLastBlock, [this] { deleteBlock(true); },
        [this] { return app_.module().currentSong().blockCount() > 1; });
    // MIDI
    r.handle(cmd::MidiActive, [this] {
        if (!app_.midi().setMidiActive(!app_.midi().midiActive(), &app_.module()))
            showStatus(MidiOutput::kOpenFailedText);
    });
    r.handle(cmd::UseMidiMapper, [this] {
        if (!app_.midi().setMapperMode(!app_.midi().mapperMode(), &app_.module()))
            showStatus(MidiOutput::kOpenFailedText);
    });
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
    r.handle(cmd::PlaybackResponsive, [] { options().set(optkey::PlaybackResponsive, 1); });
    r.handle(cmd::PlaybackSolid, [] { options().set(optkey::PlaybackResponsive, 0); });
    r.handle(cmd::LoadSettings, [this] { loadSettings(); });
    r.handle(cmd::SaveSettings, [this] { saveSettings(); });
    r.handle(cmd::SaveSettingsAs, [this] { saveSettingsAs(); });
    // Help
    r.handle(cmd::HelpTopics, [this] { helpTopics(); });
    r.handle(cmd::About, [this] { openDialog(cmd::About); });
    // Transport and modes
    r.handle(cmd::PlaySong, [this] { app_.play(false, false); });
    r.handle(cmd::ContinueSong, [this] { app_.play(false, true); });
    r.handle(cmd::PlayBlock, [this] { app_.play(true, false); });
    r.handle(cmd::ContinueBlock, [this] { app_.play(true, true); });
    r.handle(cmd::Stop, [this] { app_.stop(); });
    r.handle(cmd::Editing, [] { options().toggle(optkey::ToolbarEdit); });
    r.handle(cmd::Spacing, [] { options().toggle(optkey::ToolbarSpacing); });
    r.handle(cmd::Chords, [] { options().toggle(optkey::ToolbarChord); });
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    for (const MenuSpec& spec : menuLayout()) {
        QMenu* menu = bar->addMenu(fromStd(spec.title));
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
                recentMenu_ = open.back()->addMenu(QStringLiteral("Recent &Files"));
                connect(recentMenu_, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
                break;
            }
        }
    }
    fillRecentMenu();
}

void MainWindow::fillRecentMenu() {
    recentMenu_->clear();
    const auto& files = recent_->files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString path = QString::fromStdString(files[i]);
        QAction* action = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, path] { openModule(path); });
    }
    recentMenu_->setEnabled(!files.empty());
}

void MainWindow::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    for (const CommandId id : toolbarLayout()) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = router_->action(id);
        action->setIcon(toolbarIcon(id, palette()));
        bar->addAction(action);
        if (QWidget* button = bar->widgetForAction(action))
            button->setAccessibleName(action->toolTip());
    }
    // The boxes get a row of their own, so that they stay in sight in a
    // narrow window instead of falling behind the toolbar's overflow.
    addToolBarBreak();
    bar = addToolBar(QStringLiteral("Instrument"));
    bar->setObjectName(QStringLiteral("instrumentBar"));
    bar->setMovable(false);

    octaveBox_ = new QComboBox(bar);
    for (const std::string_view label : kOctaveLabels)
        octaveBox_->addItem(fromStd(label));
    octaveBox_->setToolTip(fromStd(kOctaveToolTip));
    octaveBox_->setAccessibleName(QStringLiteral("Keyboard Octaves"));
    octaveBox_->setFocusPolicy(Qt::ClickFocus);
    connect(octaveBox_, &QComboBox::activated, this, guarded([this](int index) {
                options().set(optkey::KeyboardOctaves, index);
                focusTracker();
            }));
    bar->addWidget(octaveBox_);

    instrumentBox_ = new QComboBox(bar);
    instrumentBox_->setEditable(true);
    instrumentBox_->setInsertPolicy(QComboBox::NoInsert);
    instrumentBox_->setToolTip(QStringLiteral("Instrument Number"));
    instrumentBox_->lineEdit()->setToolTip(QStringLiteral("Instrument Name"));
    instrumentBox_->setAccessibleName(QStringLiteral("Instrument"));
    instrumentBox_->setMinimumContentsLength(24);
    instrumentBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (int slot = 0; slot < Module::kSlots; ++slot)
        instrumentBox_->addItem(QString());
    connect(instrumentBox_, &QComboBox::activated, this, guarded([this](int index) {
                app_.module().selectInstrument(index);
                updateInstrumentBox();
                focusTracker();
            }));
    connect(instrumentBox_->lineEdit(), &QLineEdit::returnPressed, this,
            guarded([this] { renameInstrument(); }));
    bar->addWidget(instrumentBox_);
}

void MainWindow::connectOptions() {
    const auto observe = [this](std::uint32_t key) {
        optionObservers_.push_back(options().addObserver(key, [this](const OptionEntry&) {
            // Options may be set on any thread; the marks follow on ours.
            postToMain([window = QPointer<MainWindow>(this)] {
                if (window) window->syncMarks();
            });
        }));
    };
    for (const std::uint32_t key :
         {optkey::ToolbarEdit, optkey::ToolbarSpacing, optkey::ToolbarChord,
          optkey::PlaybackResponsive, optkey::EditAffectAllCommandPages, optkey::KeyboardOctaves})
        observe(key);
    appearance_ = std::make_unique<CoalescedCall>([window = QPointer<MainWindow>(this)] {
        if (window) emit window->appearanceChanged();
    });
    for (const std::uint32_t key :
         {optkey::DisplayColorBackground, optkey::DisplayColorNote, optkey::DisplayColorInstrNum,
          optkey::DisplayColorCommand, optkey::DisplayColorLevel1, optkey::DisplayColorLevel2,
          optkey::DisplayColorSelection, optkey::DisplayGapInstrNumCommand,
          optkey::DisplayGapCommandLevel, optkey::DisplayGapLevelBytes,
          optkey::DisplaySettingsShowTrackNames, optkey::DisplayLineNumberingStartsAt1,
          optkey::DisplayNoLeading0sInLineNumbers})
        optionObservers_.push_back(
            options().addObserver(key, [this](const OptionEntry&) { appearance_->post(); }));
    options().trackerFont().setListener([this] { appearance_->post(); });
    optionObservers_.push_back(
        options().addObserver(optkey::DisplayLineNumberingStartsAt1, [this](const OptionEntry&) {
            postToMain([window = QPointer<MainWindow>(this)] {
                if (window) window->updateStatus();
            });
        }));
    optionObservers_.push_back(
        options().addObserver(optkey::MiscAutosaveMinutes, [this](const OptionEntry&) {
            postToMain([window = QPointer<MainWindow>(this)] {
                if (window) window->restartAutosaveTimer();
            });
        }));
    optionObservers_.push_back(
        options().addObserver(optkey::DisplayFollowSystemColours, [this](const OptionEntry& row) {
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
    router_->setChecked(cmd::AffectAllCommandPages,
                        table.get(optkey::EditAffectAllCommandPages) != 0);
    const bool responsive = table.get(optkey::PlaybackResponsive) != 0;
    router_->setChecked(cmd::PlaybackResponsive, responsive);
    router_->setChecked(cmd::PlaybackSolid, !responsive);
    router_->setChecked(cmd::MidiActive, app_.midi().midiActive());
    router_->setChecked(cmd::UseMidiMapper, app_.midi().mapperMode());
    const bool playing = app_.player().playing();
    router_->setChecked(cmd::ContinueSong, playing && app_.player().isPlayingSong());
    router_->setChecked(cmd::ContinueBlock, playing && app_.player().isPlayingBlock());
    if (octaveBox_ != nullptr)
        octaveBox_->setCurrentIndex(std::clamp(table.get(optkey::KeyboardOctaves), 0, 9));
    updateUndoTexts();
    router_->refresh();
}

void MainWindow::updateUndoTexts() {
    const auto withKeys = [](CommandId id, const QString& text) {
        const CommandInfo* info = findCommand(id);
        return text + QLatin1Char('\t') + QKeySequence(fromStd(info->keys)).toString();
    };
    const std::string_view undo = app_.editor().undoName();
    const std::string_view redo = app_.editor().redoName();
    router_->action(cmd::Undo)->setText(
        withKeys(cmd::Undo, undo.empty() ? QStringLiteral("&Undo")
                                         : QStringLiteral("&Undo ") + fromStd(undo)));
    router_->action(cmd::Redo)->setText(
        withKeys(cmd::Redo, redo.empty() ? QStringLiteral("&Redo")
                                         : QStringLiteral("&Redo ") + fromStd(redo)));
}

void MainWindow::modelChanged(const ChangeEvent& change) {
    switch (change.what) {
    case ModelChange::Position:
    case ModelChange::History:
        break;
    default:
        changedSinceAutosave_ = true;
        break;
    }
    switch (change.what) {
    case ModelChange::Module:
        updateInstrumentBox();
        [[fallthrough]];
    case ModelChange::SongList:
    case ModelChange::SongName:
    case ModelChange::Modified:
        updateTitle();
        break;
    case ModelChange::Instrument:
        updateInstrumentBox(change.index);
        break;
    case ModelChange::InstrumentSelection:
        updateInstrumentBox();
        break;
    default:
        break;
    }
    updateStatus();
    updateUndoTexts();
    router_->refresh();
    if (moduleWindows_) moduleWindows_->changed(change);
    // Copied: a listener may add or remove listeners.
    const auto listeners = changeListeners_;
    for (const auto& [id, listener] : listeners)
        listener(change);
}

std::uint64_t MainWindow::addChangeListener(std::function<void(const ChangeEvent&)> listener) {
    const std::uint64_t id = nextListener_++;
    changeListeners_.emplace_back(id, std::move(listener));
    return id;
}

void MainWindow::removeChangeListener(std::uint64_t id) {
    std::erase_if(changeListeners_, [id](const auto& entry) { return entry.first == id; });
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
    title.replace(QLatin1String("[*]"), QLatin1String("[ * ]"));
    const qsizetype dash = title.lastIndexOf(QLatin1String(" - Sonorix V"));
    title.insert(dash < 0 ? title.size() : dash, QLatin1String("[*]"));
    setWindowTitle(title);
    setWindowModified(app_.editor().modified());
}

void MainWindow::updateStatus() {
    status_->setValues(statusValues(app_.module(), cursor_,
                                    options().get(optkey::DisplayLineNumberingStartsAt1) != 0));
}

void MainWindow::updateInstrumentBox(int slot) {
    const Module& module = app_.module();
    const auto one = [&](int index) {
        instrumentBox_->setItemText(index,
                                    QString::fromStdString(instrumentBoxText(module, index)));
    };
    if (slot >= 0 && slot < Module::kSlots) {
        one(slot);
    } else {
        for (int index = 0; index < Module::kSlots; ++index)
            one(index);
    }
    instrumentBox_->setCurrentIndex(module.currentInstrument());
}

void MainWindow::renameInstrument() {
    Module& module = app_.module();
    const int slot = module.currentInstrument();
    // The field shows "01: name"; a name typed after the number keeps it.
    QString typed = instrumentBox_->lineEdit()->text();
    const QString number = QStringLiteral("%1: ").arg(slot + 1, 2, 16, QLatin1Char('0')).toUpper();
    if (typed.startsWith(number, Qt::CaseInsensitive)) typed.remove(0, number.size());
    if (typed == QLatin1String("<unnamed>") || typed == QLatin1String("<empty>")) typed.clear();
    const std::string name = typed.toStdString();
    if (options().get(optkey::MiscLoadInstrumentsFromMainWindow) != 0 && !name.empty()) {
        // The name is looked up in the instrument pool and loaded.
        const InstrumentPool& pool = instrumentPool();
        if (pool.find(name) == nullptr) {
            pool.loadByName(module, slot, name, false, false); // "Instrument not found!"
        } else {
            app_.editor().perform(
                makeSlotLoadEdit("Load Instrument", module, slot, [&](Module& scratch, int at) {
                    pool.loadByName(scratch, at, name, false, true);
                }));
        }
        updateInstrumentBox(slot);
        focusTracker();
        return;
    }
    app_.editor().perform(makeInstrumentEdit("Rename Instrument", module, slot,
                                             [&name](Instrument& i) { i.setName(name); }));
    updateInstrumentBox(slot);
    focusTracker();
}

void MainWindow::insertBlock(bool afterLast) {
    Module& module = app_.module();
    Song& song = module.currentSong();
    const std::size_t index = afterLast ? song.blockCount() : song.position().block();
    auto block = std::make_unique<Block>(kNewBlockLines, static_cast<int>(song.channels()));
    app_.editor().perform(BlockListEdit::insert("New Block", module, module.currentSongIndex(),
                                                index, std::move(block)));
}

void MainWindow::deleteBlock(bool last) {
    Module& module = app_.module();
    Song& song = module.currentSong();
    const std::size_t index = last ? song.blockCount() - 1 : song.position().block();
    app_.editor().perform(
        BlockListEdit::remove("Delete Block", module, module.currentSongIndex(), index));
}

void MainWindow::newModule() {
    if (!confirmDiscard(app_.editor())) return;
    app_.replaceModule(std::make_unique<Module>(), {});
    autosave_->discard();
}

void MainWindow::openWithDialog() {
    if (!confirmDiscard(app_.editor())) return;
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Module"),
                                     QString::fromStdString(options().defaultDirectories().get(
                                         DefaultDirectories::Which::Module)),
                                     kModuleFilters);
    if (path.isEmpty()) return;
    openModule(path, false);
}

void MainWindow::openModule(const QString& path, bool askDiscard) {
    guardedCall([&] {
        if (app_.recording()) {
            showStatus(SonorixApp::kRecordingRefusal);
            return;
        }
        if (askDiscard && !confirmDiscard(app_.editor())) return;
        app_.stop();
        PoolInstrumentLookup pool(instrumentPool());
        LoadOptions load;
        load.pool = &pool;
        LoadedModule loaded = loadModuleFile(path.toStdString(), load);
        app_.replaceModule(std::move(loaded.module), path.toStdString());
        autosave_->discard();
        changedSinceAutosave_ = false;
        recent_->add(QFileInfo(path).absoluteFilePath().toStdString());
        fillRecentMenu();
        loaded.warnings.show();
    });
}

void MainWindow::postOpen(const QString& path) {
    postToMain([window = QPointer<MainWindow>(this), path] {
        if (window) window->openModule(path, true);
    });
}

void MainWindow::openSong() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Song Into Module"),
                                     QString::fromStdString(options().defaultDirectories().get(
                                         DefaultDirectories::Which::Module)),
                                     kModuleFilters);
    if (path.isEmpty()) return;
    PoolInstrumentLookup pool(instrumentPool());
    LoadOptions load;
    load.pool = &pool;
    openSongInto(app_.editor(), path.toStdString(), load).show();
}

void MainWindow::save() {
    if (!app_.saveInPlace()) {
        saveAs();
        return;
    }
    const QString path = QString::fromStdString(app_.modulePath());
    SaveOptions whole = saveOptionsFor(SaveChoice::Whole);
    whole.skipOverwriteCheck = true; // the module's own file
    saveEditedModule(app_.editor(), app_.modulePath(), whole);
    moduleSaved(path);
}

namespace {

// "Save Module As": our own file dialog, so that it can carry the file's
// options, compression and sample packing. The file layer asks before
// overwriting.
class SaveAsDialog final : public QFileDialog {
public:
    SaveAsDialog(QWidget* parent, const Module& module, const QString& start)
        : QFileDialog(parent, QStringLiteral("Save Module As"), start) {
        for (std::size_t i = 0; i < (module.songCount() >= 2 ? 4u : 2u); ++i)
            filters_ << fromStd(kSaveFilters[i]);
        setNameFilters(filters_);
        setAcceptMode(QFileDialog::AcceptSave);
        setDefaultSuffix(QStringLiteral("srx"));
        setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        compress_ = new QCheckBox(QStringLiteral("Compress file"), this);
        packing_ = new QComboBox(this);
        for (const std::string_view name : kSamplePackings)
            packing_->addItem(fromStd(name));
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            const int row = grid->rowCount();
            grid->addWidget(new QLabel(QStringLiteral("Options:"), this), row, 0);
            grid->addWidget(compress_, row, 1);
            grid->addWidget(packing_, row, 2);
        }
    }

    [[nodiscard]] SaveChoice choice() const {
        return static_cast<SaveChoice>(
            std::max<qsizetype>(0, filters_.indexOf(selectedNameFilter())));
    }
    [[nodiscard]] SaveOptions saveOptions() const {
        SaveOptions save = saveOptionsFor(choice());
        save.compress = compress_->isChecked();
        save.samplePacking = packing_->currentIndex();
        return save;
    }

private:
    QStringList filters_;
    QCheckBox* compress_ = nullptr;
    QComboBox* packing_ = nullptr;
};

} // namespace

QString MainWindow::saveAsStart() const {
    QString start = QString::fromStdString(app_.modulePath());
    if (start.isEmpty()) {
        start = QDir(QString::fromStdString(
                         options().defaultDirectories().get(DefaultDirectories::Which::Module)))
                    .filePath(QString::fromStdString(app_.module().currentSong().name()));
    }
    if (!start.endsWith(QLatin1String(".srx"), Qt::CaseInsensitive))
        start = QFileInfo(start).path() + QLatin1Char('/') + QFileInfo(start).completeBaseName() +
                QStringLiteral(".srx");
    return start;
}

void MainWindow::saveAs() {
    SaveAsDialog dialog(this, app_.module(), saveAsStart());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    const SaveChoice choice = dialog.choice();
    saveEditedModule(app_.editor(), path.toStdString(), dialog.saveOptions());
    if (choice == SaveChoice::Whole || choice == SaveChoice::WithoutSamples) {
        app_.setModulePath(path.toStdString());
        moduleSaved(path);
    } else {
        recent_->add(QFileInfo(path).absoluteFilePath().toStdString());
    }
}

void MainWindow::moduleSaved(const QString& path) {
    autosave_->discard();
    changedSinceAutosave_ = false;
    recent_->add(QFileInfo(path).absoluteFilePath().toStdString());
    fillRecentMenu();
    updateTitle();
    status_->notice(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
}

void MainWindow::loadSettings() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Settings"), {}, kConfigFilter);
    if (path.isEmpty()) return;
    options().readFile(path.toStdString());
    options().applyAll();
    syncMarks();
    updateStatus();
}

void MainWindow::saveSettings() {
    sx::saveSettings(options(), locateOptionsFile());
    status_->notice(QStringLiteral("Settings saved to %1")
                        .arg(QString::fromStdString(locateOptionsFile().string())));
}

void MainWindow::saveSettingsAs() {
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Settings As"),
        QString::fromStdString(std::string(kOptionsFileName)), kConfigFilter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cfg");
    options().writeFile(path.toStdString());
}

void MainWindow::helpTopics() {
    const QString index = manualIndex();
    if (index.isEmpty()) throw SX_Error_Misc("The Sonorix manual is not installed.");
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(index)))
        showStatus("No web browser could be started to show the manual.");
}

SettingsDialog* MainWindow::openDialog(CommandId id) {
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
        default:
            return nullptr;
        }
    }
    dialog->openModeless();
    return dialog;
}

std::vector<MainWindow::GalleryEntry> MainWindow::galleryEntries() {
    std::vector<GalleryEntry> entries;
    entries.push_back({[this]() -> QWidget* { return this; }, [] {}});
    for (GalleryEntry& entry : moduleWindows_->galleryEntries())
        entries.push_back(std::move(entry));
    for (const CommandId id : {cmd::PlaybackSettings, cmd::DisplaySettings, cmd::KeyboardSettings,
                               cmd::MiscSettings, cmd::About}) {
        entries.push_back({[this, id]() -> QWidget* { return openDialog(id); },
                           [this, id] {
                               if (dialogs_[id]) dialogs_[id]->close();
                           }});
    }
    auto saveDialog = std::make_shared<QPointer<QFileDialog>>();
    entries.push_back({[this, saveDialog]() -> QWidget* {
                           *saveDialog = new SaveAsDialog(this, app_.module(), saveAsStart());
                           (*saveDialog)->show();
                           return saveDialog->data();
                       },
                       [saveDialog] {
                           if (*saveDialog) (*saveDialog)->deleteLater();
                       }});
    entries.insert(entries.end(), extraGallery_.begin(), extraGallery_.end());
    return entries;
}

void MainWindow::autosaveNow() {
    if (!app_.editor().modified() || !changedSinceAutosave_) return;
    try {
        autosave_->write(app_.module());
        changedSinceAutosave_ = false;
    } catch (const SX_Error& error) {
        // Not worth a box every few minutes: the status bar says it.
        status_->notice(
            QStringLiteral("Autosave failed: %1").arg(QString::fromStdString(error.text())));
    }
}

void MainWindow::restartAutosaveTimer() {
    const int minutes = options().get(optkey::MiscAutosaveMinutes);
    if (minutes <= 0) {
        autosaveTimer_.stop();
        return;
    }
    autosaveTimer_.start(minutes * 60 * 1000);
}

void MainWindow::offerRecovery() {
    guardedCall([this] {
        const auto left =
            Autosave::leftOver(autosave_->file().parent_path(), &Autosave::processRunning);
        if (left.empty()) return;
        const QString when = QFileInfo(QString::fromStdString(left.front().string()))
                                 .lastModified()
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        char question[256];
        std::snprintf(question, sizeof question, kRecoverQuestion.data(),
                      when.toStdString().c_str());
        const bool recover = askYesNo(question);
        if (recover) {
            LoadedModule loaded = loadModuleFile(left.front().string());
            app_.replaceModule(std::move(loaded.module), {});
            // Nothing of it is saved anywhere the user chose.
            app_.editor().markModified();
            changedSinceAutosave_ = true;
            autosaveNow();
        }
        for (const auto& path : left) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    });
}

bool MainWindow::routeKey(QKeyEvent* event, const QWidget* receiver, bool fromDialog) {
    if (takesText(receiver)) return false;
    // F1..F4 set the keyboard octave in the tracker before they are menu
    // keys (F1 is Help Topics elsewhere).
    if (!fromDialog && noteKeys && event->modifiers() == Qt::NoModifier &&
        event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F4)
        return noteKeys(event);
    const QKeySequence keys(event->keyCombination());
    const CommandId id = router_->commandForKeys(keys);
    if (id != 0) {
        // Dialogs keep their own plain keys (Space on a button, Esc to close).
        const bool commandKey = (event->modifiers() & Qt::ControlModifier) ||
                                (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35);
        if (fromDialog && !commandKey) return false;
        router_->trigger(id); // a disabled command's key does nothing else either
        return true;
    }
    if (noteKeys) return noteKeys(event);
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    // A key press the focus widget ignores is handed on to its parents; it
    // is routed once, when it reaches the focus widget.
    const auto* widget = static_cast<QWidget*>(watched);
    const QWidget* window = widget->window();
    const QWidget* focus = window->focusWidget();
    if (widget != (focus != nullptr ? focus : window))
        return QMainWindow::eventFilter(watched, event);
    bool taken = false;
    if (window == this) {
        taken = routeKey(static_cast<QKeyEvent*>(event), widget, false);
    } else if (const auto* dialog = qobject_cast<const SettingsDialog*>(window);
               dialog != nullptr && !dialog->isModal() && dialog->parentWidget() == this) {
        // Keys a modeless dialog does not use still play notes and run
        // command keys.
        taken = routeKey(static_cast<QKeyEvent*>(event), widget, true);
    }
    return taken || QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (app_.recording()) {
        showStatus(SonorixApp::kRecordingRefusal);
        event->ignore();
        return;
    }
    bool leave = false;
    guardedCall([&] { leave = confirmDiscard(app_.editor()); });
    if (!leave) {
        event->ignore();
        return;
    }
    app_.stop();
    for (auto& [id, dialog] : dialogs_)
        if (dialog) dialog->close();
    moduleWindows_->closeAll();
    event->accept();
}

void MainWindow::recordPlace() {
    if (!isVisible()) return;
    WindowPositionEntry* row = options().windowPositions().findByNumber(WindowPositionTable::kMain);
    if (row == nullptr) return;
    row->maximised = isMaximized();
    if (isMaximized() || isMinimized()) return;
    // Wayland places windows itself and reports no positions.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        row->x = x();
        row->y = y();
    }
    row->width = static_cast<std::uint16_t>(std::clamp(width(), 2, 0xFFFF));
    row->height = static_cast<std::uint16_t>(std::clamp(height(), 2, 0xFFFF));
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    recordPlace();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    recordPlace();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !app_.recording()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    openModule(urls.front().toLocalFile(), true);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) recordPlace();
    if (event->type() == QEvent::PaletteChange) {
        // The desktop's theme changed: icons and, when followed, the
        // tracker's colours go with it.
        for (const CommandId id : toolbarLayout())
            if (id != 0) router_->action(id)->setIcon(toolbarIcon(id, palette()));
        if (options().get(optkey::DisplayFollowSystemColours) != 0) applySystemColours();
    }
}

void MainWindow::applySystemColours() {
    setColoursFromPalette(palette());
}

void MainWindow::applicationStateChanged(Qt::ApplicationState state) {
    const bool inactive = state != Qt::ApplicationActive;
    app_.setInactive(inactive, options().get(optkey::MiscFreezeScrollingWhenInactive) != 0);
    if (!inactive) updateStatus();
}

} // namespace sx::ui
