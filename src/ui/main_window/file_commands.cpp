/*
 * Carries out the main window's file commands against the app's editor and module. Opening runs
 * confirmDiscard, cancelLoad and loadModuleFile. An import that needs leveling goes to the
 * BackgroundWork `leveling_`, whose done callback puts the module in place; any other load is put
 * in place at once. Saving goes through saveEditedModule and then moduleSaved, which resets the
 * autosave state and the recent list. A repeating timer, restarted whenever the autosave-minutes
 * option changes, calls autosaveNow. That writes only when the editor is modified and
 * moduleChanged has flagged a change since the last write.
 */
#include "ui/main_window/file_commands.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "edit/open_song.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "model/song.h"
#include "player/import_leveling.h"
#include "samples/instrument_pool.h"
#include "shell/autosave.h"
#include "shell/discard_check.h"
#include "shell/module_saving.h"
#include "shell/recent_files.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/main_window/save_as_dialog.h"
#include "ui/sample_editor/background_work.h"
#include "ui/status_parts.h"
#include "ui/ui_thread.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

namespace sx::ui {

namespace {

// The first filter, which the open dialog starts on, covers every module suffix at once; the
// others narrow the list to one format.
const QString kModuleFilters = QStringLiteral(
    "Music Modules (*.srx *.mod *.s3m *.xm *.it);;SRX/Sonorix Music Modules (*.srx);;"
    "MOD (Protracker) Modules (*.mod);;S3M Modules (*.s3m);;XM Modules (*.xm);;"
    "ImpulseTracker modules (*.it);;All Files (*)");

// Turns the option's minutes into the QTimer's milliseconds: 5 minutes gives 300000.
constexpr int kMillisecondsPerMinute = 60 * 1000;

// How the program loads modules: instruments a module does not store come
// from the pool, and imported songs are leveled by their loudness unless
// "Misc Options: Level Imported Songs" is off. The leveling (it plays up to
// two minutes of each song offline, about a tenth of a second) is left to
// the caller, off the main thread: `needsLeveling` says when it is due.
LoadOptions moduleLoadOptions(PoolInstrumentLookup& pool, bool& needsLeveling) {
    LoadOptions load;
    load.pool = &pool;
    // The lambda holds `needsLeveling` by reference, so the caller's flag must outlive the
    // loadModuleFile call that uses these options. The lambda only sets the flag; the Module is
    // left as it is.
    if (options().get(optkey::MiscLevelImportedSongs) != 0)
        load.finishImport = [&needsLeveling](Module&) { needsLeveling = true; };
    return load;
}

QString moduleFolder() {
    return QString::fromStdString(
        options().defaultDirectories().get(DefaultDirectories::Which::Module));
}

} // namespace

// XDG_STATE_HOME and HOME go to autosaveDirectory as null when unset or empty. The process id goes
// to Autosave, and offerRecovery later checks left-over files with Autosave::processRunning.
FileCommands::FileCommands(SonorixApp& app, QWidget& window, StatusParts& status)
    : QObject(&window), app_(app), window_(window), status_(status),
      leveling_(new BackgroundWork(&window)) {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QByteArray home = qgetenv("HOME");
    autosave_ =
        std::make_unique<Autosave>(autosaveDirectory(state.isEmpty() ? nullptr : state.constData(),
                                                     home.isEmpty() ? nullptr : home.constData()),
                                   static_cast<long>(::getpid()));
    const std::filesystem::path stateFolder = autosave_->file().parent_path();
    // The recent list is kept beside the autosave file. When that file's path has no parent
    // folder, RecentFiles gets an empty path.
    recent_ = std::make_unique<RecentFiles>(stateFolder.empty() ? std::filesystem::path{}
                                                                : stateFolder / "recent-files");
    recent_->load();
    autosaveTimer_.setSingleShot(false);
    connect(&autosaveTimer_, &QTimer::timeout, this, [this] { autosaveNow(); });
    // The observer does not touch the QTimer itself; it posts the restart to the main thread. The
    // QPointer skips the call when this object is gone by then, and the destructor removes the
    // observer.
    autosaveObserver_ =
        options().addObserver(optkey::MiscAutosaveMinutes, [this](const OptionEntry&) {
            postToMain([commands = QPointer<FileCommands>(this)] {
                if (commands) commands->restartAutosaveTimer();
            });
        });
    // Starts the timer from the option's current value, since the observer only reacts to later
    // changes.
    restartAutosaveTimer();
}

FileCommands::~FileCommands() {
    options().removeObserver(autosaveObserver_);
    autosave_->discard();
}

// Only the commands that replace the module are refused during a recording; Save and Save As stay
// enabled.
void FileCommands::registerCommands(CommandRouter& router) {
    // While a recording reads the module nothing may replace it.
    const auto notRecording = [this] { return !app_.recording(); };
    router.handle(
        cmd::New, [this] { newModule(); }, notRecording);
    router.handle(
        cmd::Open, [this] { openWithDialog(); }, notRecording);
    router.handle(
        cmd::OpenSong, [this] { openSong(); }, notRecording);
    router.handle(cmd::Save, [this] { save(); });
    router.handle(cmd::SaveAs, [this] { saveAs(); });
}

void FileCommands::attachRecentMenu(QMenu* menu) {
    recentMenu_ = menu;
    connect(menu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    fillRecentMenu();
}

// Rebuilt from scratch on every aboutToShow, so lists changed elsewhere need no refill. Entries
// get 1-based accelerators ("&1 tune.xm") and the full path as the status tip. Each one opens
// through openModule with its default discard question.
void FileCommands::fillRecentMenu() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    const auto& files = recent_->files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString path = QString::fromStdString(files[i]);
        QAction* action = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, path] { openModule(path); });
    }
    // An empty list leaves the submenu disabled rather than empty.
    recentMenu_->setEnabled(!files.empty());
}

void FileCommands::newModule() {
    if (!confirmDiscard(app_.editor())) return;
    // A still-leveling import is aborted and waited for, so its done callback cannot later put it
    // over the new module.
    cancelLoad();
    app_.replaceModule(std::make_unique<Module>(), {});
    autosave_->discard();
}

void FileCommands::openWithDialog() {
    if (!confirmDiscard(app_.editor())) return;
    const QString path = QFileDialog::getOpenFileName(&window_, QStringLiteral("Load Module"),
                                                      moduleFolder(), kModuleFilters);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    // The discard question was already asked above, so openModule must not ask again.
    openModule(path, false);
}

void FileCommands::openModule(const QString& path, bool askDiscard) {
    // Stays false unless a leveling job really started. In that case the job's done callback calls
    // progressDone; otherwise it is called below, also when the guarded body returned early or
    // threw.
    bool leveling = false;
    guardedCall([&] {
        if (app_.recording()) {
            showStatus(SonorixApp::kRecordingRefusal);
            return;
        }
        if (askDiscard && !confirmDiscard(app_.editor())) return;
        // The old load is cancelled and playback stopped before anything is read, so neither the
        // leveling thread nor the player still works on a module about to be replaced.
        cancelLoad();
        app_.stop();
        PoolInstrumentLookup pool(instrumentPool());
        bool needsLeveling = false;
        // Shared because the job's work and done callbacks both hold the module, and they run
        // after this call returns.
        auto loaded = std::make_shared<LoadedModule>(
            loadModuleFile(path.toStdString(), moduleLoadOptions(pool, needsLeveling)));
        const auto putInPlace = [this, path](LoadedModule& module) {
            app_.replaceModule(std::move(module.module), path.toStdString());
            autosave_->discard();
            changedSinceAutosave_ = false;
            recent_->add(QFileInfo(path).absoluteFilePath().toStdString());
            fillRecentMenu();
            module.warnings.show();
        };
        // levelThen runs only for imports that need it. When it could not start, the module is put
        // in place at once, unleveled.
        leveling = needsLeveling && levelThen(loaded, putInPlace);
        if (!leveling) putInPlace(*loaded);
    });
    if (!leveling) status_.progressDone();
}

bool FileCommands::levelThen(const std::shared_ptr<LoadedModule>& loaded,
                             std::function<void(LoadedModule&)> finish) {
    BackgroundWork::Job job;
    // The load's own notice ("Loading XM module...") stays while it levels.
    job.title = status_.currentMessage().isEmpty() ? QStringLiteral("Loading module...")
                                                   : status_.currentMessage();
    job.abortable = true;
    job.threadName = "sx-leveling";
    // The module is the loaded one, which no player plays: the work has it
    // to itself.
    job.work = [loaded](const Progress& progress) {
        // Each percent is passed through reportProgress, whose result the leveling uses to decide
        // whether to continue, so aborting through the progress dialog stops it.
        levelImportedSongs(*loaded->module, {}, [&progress](int percent) {
            return reportProgress(progress, {percent});
        });
    };
    // The loaded module stays alive through this capture until done has run. When aborted, finish
    // is skipped and the module is freed with the last shared pointer.
    job.done = [this, loaded, finish = std::move(finish)](bool aborted) {
        status_.progressDone();
        if (!aborted) finish(*loaded); // cancelled, the module is dropped
    };
    // False when the job did not start; the callers then finish synchronously.
    return leveling_->start(std::move(job));
}

void FileCommands::cancelLoad() {
    // Returns at once when nothing is leveling.
    if (!leveling_->busy()) return;
    leveling_->abort();
    // Waits so that, once this returns, no leveling thread is still working on a loaded module.
    leveling_->waitForEnd();
}

bool FileCommands::loading() const {
    return leveling_->busy();
}

void FileCommands::postOpen(const QString& path) {
    // Deferred to the event loop, with askDiscard true. The QPointer drops the call when
    // FileCommands is destroyed first.
    postToMain([commands = QPointer<FileCommands>(this), path] {
        if (commands) commands->openModule(path, true);
    });
}

// No discard question here: the song is loaded into the current module by openSongInto instead of
// replacing it.
void FileCommands::openSong() {
    const QString path = QFileDialog::getOpenFileName(
        &window_, QStringLiteral("Load Song Into Module"), moduleFolder(), kModuleFilters);
    if (path.isEmpty()) return;
    cancelLoad();
    PoolInstrumentLookup pool(instrumentPool());
    bool needsLeveling = false;
    auto loaded = std::make_shared<LoadedModule>(
        loadModuleFile(path.toStdString(), moduleLoadOptions(pool, needsLeveling)));
    const auto takeSong = [this](LoadedModule& module) {
        openSongInto(app_.editor(), std::move(module)).show();
    };
    // A started leveling job calls progressDone and takeSong itself when it ends.
    if (needsLeveling && levelThen(loaded, takeSong)) return;
    takeSong(*loaded);
    status_.progressDone();
}

void FileCommands::save() {
    // When the module cannot be saved in place, Save behaves as Save As.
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

// Builds the Save As dialog's starting name, always with the ".srx" suffix. "/music/tune.xm"
// becomes "/music/tune.srx"; a module without a path starts in the module folder, under a name
// proposed from the current song's name.
QString FileCommands::saveAsStart() const {
    QString start = QString::fromStdString(app_.modulePath());
    if (start.isEmpty())
        start = QDir(moduleFolder())
                    .filePath(QString::fromStdString(
                        proposedModuleFileName(app_.module().currentSong().name())));
    if (!start.endsWith(QLatin1String(".srx"), Qt::CaseInsensitive))
        start = QFileInfo(start).path() + QLatin1Char('/') + QFileInfo(start).completeBaseName() +
                QStringLiteral(".srx");
    return start;
}

void FileCommands::saveAs() {
    SaveAsDialog dialog(&window_, app_.module(), saveAsStart());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    const SaveChoice choice = dialog.choice();
    saveEditedModule(app_.editor(), path.toStdString(), dialog.saveOptions());
    // Only a whole save, or one without samples, makes the file the module's own path. Other
    // choices only add it to the recent list, which the menu picks up when it next opens.
    if (choice == SaveChoice::Whole || choice == SaveChoice::WithoutSamples) {
        app_.setModulePath(path.toStdString());
        moduleSaved(path);
    } else {
        recent_->add(QFileInfo(path).absoluteFilePath().toStdString());
    }
}

// Shown modeless and never exec'd, so no file is written from it here.
QWidget* FileCommands::showSaveAsDialog() {
    auto* dialog = new SaveAsDialog(&window_, app_.module(), saveAsStart());
    dialog->show();
    return dialog;
}

void FileCommands::moduleSaved(const QString& path) {
    // After a save, the autosave copy is discarded and the change flag is reset, so nothing is
    // recovered or autosaved for work already saved.
    autosave_->discard();
    changedSinceAutosave_ = false;
    recent_->add(QFileInfo(path).absoluteFilePath().toStdString());
    fillRecentMenu();
    emit saved();
    status_.notice(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
}

bool FileCommands::acceptsDrop(const QMimeData& data) const {
    return data.hasUrls() && !app_.recording();
}

bool FileCommands::drop(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    // Only the first URL counts, and only when it is a local file; false leaves the drop
    // unhandled.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return false;
    openModule(urls.front().toLocalFile(), true);
    return true;
}

void FileCommands::moduleChanged(const ChangeEvent& change) {
    // Cursor moves and undo/redo steps do not flag a new autosave.
    if (change.what != ModelChange::Position && change.what != ModelChange::History)
        changedSinceAutosave_ = true;
}

void FileCommands::autosaveNow() {
    // Both conditions are needed. A module the editor calls modified but unchanged since the last
    // write is not written again.
    if (!app_.editor().modified() || !changedSinceAutosave_) return;
    try {
        autosave_->write(app_.module());
        changedSinceAutosave_ = false;
    } catch (const SX_Error& error) {
        // Not worth a box every few minutes: the status bar says it.
        status_.notice(
            QStringLiteral("Autosave failed: %1").arg(QString::fromStdString(error.text())));
    }
}

void FileCommands::restartAutosaveTimer() {
    const int minutes = options().get(optkey::MiscAutosaveMinutes);
    // Zero or a negative number of minutes turns autosave off. With 10 minutes the timer fires
    // every 600000 ms.
    if (minutes <= 0) {
        autosaveTimer_.stop();
        return;
    }
    autosaveTimer_.start(minutes * kMillisecondsPerMinute);
}

void FileCommands::offerRecovery() {
    guardedCall([this] {
        // Left-over autosave files are looked up in this instance's autosave folder, with
        // processRunning passed in as the check.
        const auto left =
            Autosave::leftOver(autosave_->file().parent_path(), &Autosave::processRunning);
        if (left.empty()) return;
        const QString when = QFileInfo(QString::fromStdString(left.front().string()))
                                 .lastModified()
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        // snprintf truncates a longer question to 255 characters plus the terminator.
        char question[256];
        std::snprintf(question, sizeof question, kRecoverQuestion.data(),
                      when.toStdString().c_str());
        if (askYesNo(question)) {
            // Loaded without load options: no instrument pool and no leveling.
            LoadedModule loaded = loadModuleFile(left.front().string());
            app_.replaceModule(std::move(loaded.module), {});
            // Nothing of it is saved anywhere the user chose.
            app_.editor().markModified();
            changedSinceAutosave_ = true;
            autosaveNow();
        }
        // Every left-over file is removed, whether the user recovered the first one or declined.
        // Removal errors are ignored.
        for (const auto& path : left) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    });
}

} // namespace sx::ui
