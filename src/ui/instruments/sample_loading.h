#pragma once
// Loading sample files into instrument slots from the desktop: "Instrument
// from Disk...", and files dropped on the instrument box or the instrument
// list. Each load is one undoable step.

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace sx::ui {

class SonorixApp;

// Loads the files into slots from `firstSlot` on, one file per slot (files
// beyond the last slot are left), as one step. A file that cannot be read
// stops there: the files before it stay loaded, and its error is reported.
void loadSampleFiles(SonorixApp& app, int firstSlot, const QStringList& paths);

// Local files of a drop, or none.
QStringList droppedFiles(const QMimeData* data);

// Lets a widget take dropped files as samples: `slotAt` tells the slot
// under the drop point (in the widget's coordinates), -1 for none.
class SampleDropTarget final : public QObject {
    Q_OBJECT
public:
    // Drops are refused while a recording reads the module.
    SampleDropTarget(SonorixApp& app, QWidget* target, std::function<int(QPoint)> slotAt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SonorixApp& app_;
    std::function<int(QPoint)> slotAt_;
};

} // namespace sx::ui
