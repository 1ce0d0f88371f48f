/*
 * Exports the window's module to a tracker format (XM, IT or MOD). ModuleExporter asks for a path,
 * prepares the export on a worker thread from a copy of the module, and returns to the main
 * thread. There it reports a failure, shows what the format cannot hold, and writes the file.
 * installModuleExport registers the export command, enabled only while no export runs, and adds a
 * gallery entry that shows the XM loss report built by makeExportReportDialog.
 */
#include "ui/main_window/export_module.h"

#include "app/errors.h"
#include "app/options/options.h"
#include "files/export/tracker_writer.h"
#include "model/module.h"
#include "module_export/module_export.h"
#include "platform/engine_threads.h"
#include "shell/command_table.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/status_parts.h"
#include "ui/ui_thread.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace sx::ui {

namespace {

struct FormatFilter {
    TrackerFormat format;
    const char* filter;
};

// kFilters[0] is the filter the save dialog starts on, and its format is used when the chosen
// filter matches no entry.
constexpr FormatFilter kFilters[] = {
    {TrackerFormat::Xm, "XM Modules (*.xm)"},
    {TrackerFormat::It, "ImpulseTracker Modules (*.it)"},
    {TrackerFormat::Mod, "MOD (Protracker) Modules (*.mod)"},
};

// Prepares one export on a thread of its own and brings the result back to
// the main thread; owned by the main window.
class ModuleExporter final : public QObject {
public:
    explicit ModuleExporter(MainWindow& window) : QObject(&window), window_(window) {}
    // Setting cancel_ lets a running preparation stop at its next check, so the join does not wait
    // for the whole export.
    ~ModuleExporter() override {
        cancel_ = true;
        if (worker_.joinable()) worker_.join();
    }

    // The thread stays joinable after its work ends until finish joins it, so busy covers the time
    // up to the result's arrival.
    [[nodiscard]] bool busy() const { return worker_.joinable(); }

    void exportModule() {
        if (busy()) return;
        QString filter = QString::fromLatin1(kFilters[0].filter);
        QStringList filters;
        for (const FormatFilter& f : kFilters)
            filters << QString::fromLatin1(f.filter);
        QString path =
            QFileDialog::getSaveFileName(&window_, QStringLiteral("Export Module"), startPath(),
                                         filters.join(QStringLiteral(";;")), &filter);
        if (path.isEmpty()) return;
        // Picking "ImpulseTracker Modules (*.it)" matches the second entry and gives
        // TrackerFormat::It.
        TrackerFormat format = kFilters[0].format;
        for (const FormatFilter& f : kFilters)
            if (filter == QString::fromLatin1(f.filter)) format = f.format;
        // The suffix check ignores case, so "tune.IT" is kept while "tune" gets a dot and the
        // format's word appended.
        const QString extension = QString::fromLatin1(trackerFormatWord(format).data());
        if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0)
            path += QLatin1Char('.') + extension;
        start(path, format);
    }

private:
    // Beside the module's file, under its name (or the song's).
    QString startPath() const {
        SonorixApp& app = window_.app();
        QString start = QString::fromStdString(app.modulePath());
        if (start.isEmpty())
            start = QDir(QString::fromStdString(
                             options().defaultDirectories().get(DefaultDirectories::Which::Module)))
                        .filePath(QString::fromStdString(
                            proposedModuleFileName(app.module().currentSong().name())));
        // completeBaseName drops only the last suffix: "/music/tune.old.mod" gives
        // "/music/tune.old".
        const QFileInfo info(start);
        return info.dir().filePath(info.completeBaseName());
    }

    void start(const QString& path, TrackerFormat format) {
        // The thread works on a copy: the program plays and edits on.
        std::shared_ptr<const Module> module = window_.app().module().copy();
        // These are reset before the thread starts; the worker writes result_ and failure_, and
        // finish reads them only after joining it.
        cancel_ = false;
        result_.reset();
        failure_ = nullptr;
        // A range of 0 to 0 shows a busy indicator instead of a percentage; the 400 ms minimum
        // keeps quick exports from flashing it.
        progress_ = new QProgressDialog(QStringLiteral("Preparing the export..."),
                                        QStringLiteral("Cancel"), 0, 0, &window_);
        progress_->setWindowTitle(QStringLiteral("Export Module"));
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(400);
        // Deleting on close nulls the QPointer, so finish's close and any later checks never reach
        // a freed dialog.
        progress_->setAttribute(Qt::WA_DeleteOnClose);
        connect(progress_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
        // The weak token expires when the exporter (and alive_) is destroyed, so a call still
        // queued on the main thread then does nothing.
        auto alive = std::weak_ptr<int>(alive_);
        worker_ = std::thread([this, module, format, path, alive] {
            platform::nameThisThread("sx-export");
            try {
                // prepareModuleExport is given a callback that reads cancel_, set by the progress
                // dialog's Cancel or the destructor.
                result_ = prepareModuleExport(*module, format, [this] { return cancel_.load(); });
            } catch (...) {
                failure_ = std::current_exception();
            }
            postToMain([this, alive, path, format] {
                if (alive.lock()) finish(path, format);
            });
        });
    }

    void finish(const QString& path, TrackerFormat format) {
        // The worker posts this as its last step, so the join waits at most for the thread to
        // return.
        if (worker_.joinable()) worker_.join();
        if (progress_) progress_->close();
        // The exception is taken out before being rethrown inside guardedCall, so the same failure
        // is never handled twice.
        if (failure_) {
            const std::exception_ptr failure = std::exchange(failure_, nullptr);
            guardedCall([&] { std::rethrow_exception(failure); });
            return;
        }
        // A cancelled or empty run writes nothing and posts no notice.
        if (!result_ || cancel_) return;
        const QString name = QString::fromLatin1(trackerFormatName(format).data());
        // When the format loses something, nothing is written unless the modal report is accepted
        // with Export.
        if (!result_->file.report.empty()) {
            QDialog* dialog = makeExportReportDialog(&window_, result_->file.report,
                                                     QFileInfo(path).fileName(), name);
            const int answer = dialog->exec();
            delete dialog;
            if (answer != QDialog::Accepted) return;
        }
        // The file dialog asked before replacing a file.
        if (guardedCall([&] { saveTrackerFile(result_->file.bytes, path.toStdString(), true); }))
            window_.statusParts().notice(QStringLiteral("Exported as %1: %2").arg(name, path));
        // Releases the prepared bytes once the file is written or its writing failed.
        result_.reset();
    }

    MainWindow& window_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::optional<ModuleExport> result_;
    std::exception_ptr failure_;
    QPointer<QProgressDialog> progress_;
    // Only its lifetime matters; its value is never read.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace

QDialog* makeExportReportDialog(QWidget* parent, const ExportReport& report,
                                const QString& fileName, const QString& format) {
    // The dialog is returned unshown and owned by parent; callers either exec and delete it or
    // show it.
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Export Module"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(
        QStringLiteral("%1 cannot hold everything in this song. \"%2\" will be written without:")
            .arg(format, fileName),
        dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* list = new QListWidget(dialog);
    list->setWordWrap(true);
    // With no eliding, wrapping and no horizontal bar, each loss is read in full; the list has
    // stretch 1, so it takes the dialog's extra height.
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setSpacing(2);
    for (const LostItem& item : report.items())
        list->addItem(QString::fromStdString(describeLoss(item)));
    list->setMinimumSize(640, 240);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

void installModuleExport(MainWindow& window) {
    // Parented to the window, the exporter is deleted with it, and its destructor joins any
    // running thread.
    auto* exporter = new ModuleExporter(window);
    window.commands().handle(
        cmd::ExportModule, [exporter] { exporter->exportModule(); },
        [exporter] { return !exporter->busy(); });
    // The report of the module in the window as it would be for XM.
    auto dialog = std::make_shared<QPointer<QDialog>>();
    // Both lambdas share one QPointer, so close finds the dialog open made, and the pointer is
    // null once that dialog is gone.
    window.addGalleryEntry(
        {[&window, dialog]() -> QWidget* {
             ModuleExport exported;
             // This prepares from the live module on the main thread without a cancel callback; on
             // an exception exported stays default-constructed and its report is shown.
             guardedCall(
                 [&] { exported = prepareModuleExport(window.app().module(), TrackerFormat::Xm); });
             *dialog = makeExportReportDialog(&window, exported.file.report,
                                              QStringLiteral("song.xm"), QStringLiteral("XM"));
             (*dialog)->show();
             return dialog->data();
         },
         [dialog] {
             // Deletion is deferred and skipped when the dialog is already gone.
             if (*dialog) (*dialog)->deleteLater();
         }});
}

} // namespace sx::ui
