/*
 * Loads desktop files into instrument slots as a single undoable step. loadSampleFiles builds one
 * slot-load edit per file, adds them all to a single compound edit, performs it through the module
 * editor, and then shows a status line. droppedFiles takes the local file paths out of drag data.
 * SampleDropTarget is installed as an event filter on a widget; it combines those paths with the
 * slotAt callback to accept or refuse each drag, and on a drop it runs loadSampleFiles inside
 * guardedCall.
 */
#include "ui/instruments/sample_loading.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/compound_edit.h"
#include "edit/module_editor.h"
#include "edit/slot_edits.h"
#include "model/module.h"
#include "samples/sample_file.h"
#include "synth_editing/synth_file.h"
#include "ui/application.h"
#include "ui/guarded.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace sx::ui {

namespace {

// "03": a slot as the instrument box shows it.
QString slotNumber(int slot) {
    // Slots are counted from zero but shown from one, as two upper-case hex digits: slot 2 gives
    // "03", slot 15 gives "10".
    return QString::number(slot + 1, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

void loadSampleFiles(SonorixApp& app, int firstSlot, const QStringList& paths) {
    // Every file's load goes into this one compound edit, so a single undo takes back the whole
    // batch.
    auto edit = std::make_unique<CompoundEdit>("Load Instrument");
    const Module& module = app.module();
    int slot = firstSlot;
    try {
        for (const QString& path : paths) {
            // Paths past the last slot are skipped, and so is everything when firstSlot is
            // negative; the edit then stays empty and the function returns at the empty check.
            if (slot < 0 || slot >= Module::kSlots) break;
            const std::string file = path.toStdString();
            edit->add(
                makeSlotLoadEdit("Load Instrument", module, slot, [&file](Module& scratch, int at) {
                    loadSampleFile(scratch, at, file, false, &loadSynthSoundFile);
                }));
            ++slot;
        }
    } catch (const SX_Error&) {
        // Only SX_Error is caught. The loads gathered before the failing file are still performed
        // so they stay loaded, and the error is rethrown for the caller to report.
        if (!edit->empty()) app.editor().perform(std::move(edit));
        throw;
    }
    // An empty edit (no paths, or no slot in range) changes nothing and shows no status.
    if (edit->empty()) return;
    app.editor().perform(std::move(edit));
    // Said when done, in place of the loaders' "Loading ... sample...".
    const int loaded = slot - firstSlot;
    // A non-empty edit means at least one file was loaded, so the only cases are one file or
    // several.
    if (loaded == 1)
        showStatus(QStringLiteral("Loaded %1 into instrument %2.")
                       .arg(QFileInfo(paths.front()).fileName(), slotNumber(firstSlot))
                       .toStdString());
    else
        showStatus(QStringLiteral("Loaded %1 files into instruments %2 to %3.")
                       .arg(loaded)
                       .arg(slotNumber(firstSlot), slotNumber(slot - 1))
                       .toStdString());
}

QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    // Null data, or data without URLs, gives an empty list; URLs that are not local files are
    // skipped.
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

SampleDropTarget::SampleDropTarget(SonorixApp& app, QWidget* target,
                                   std::function<int(QPoint)> slotAt)
    : QObject(target), app_(app), slotAt_(std::move(slotAt)) {
    // The widget has to accept drops for drag events to reach it at all; the filter, parented to
    // the same widget, then sees those events first.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool SampleDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // The checks made at the drop are repeated on every enter and move, so the cursor already
        // shows a refusal over a place with no slot or while recording.
        const bool take = !droppedFiles(drag->mimeData()).isEmpty() && !app_.recording() &&
                          slotAt_(drag->position().toPoint()) >= 0;
        if (take)
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true consumes the event, so the widget's own drag handling never runs.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = droppedFiles(drop->mimeData());
        const int slot = slotAt_(drop->position().toPoint());
        if (files.isEmpty() || slot < 0 || app_.recording()) {
            drop->ignore();
            return true;
        }
        // The drop is accepted before the load runs, so the drag source sees it accepted even if a
        // file then fails.
        drop->acceptProposedAction();
        guardedCall([&] { loadSampleFiles(app_, slot, files); });
        return true;
    }
    default:
        // All other events go on to the default filter.
        return QObject::eventFilter(watched, event);
    }
}

} // namespace sx::ui
