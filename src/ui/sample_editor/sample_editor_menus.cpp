// The sample editor's menus, toolbar and status-bar parts, built from its
// command table, and which of the commands can run now.
#include "ui/sample_editor/sample_editor_window.h"

#include "edit/module_editor.h"
#include "model/module.h"
#include "sample_editing/sample_loop.h"
#include "ui/application.h"
#include "ui/qt_text.h"
#include "ui/sample_editor/sample_icons.h"
#include "ui/sample_editor/waveform_view.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <map>

namespace sx::ui {

// Makes one menu per title from sampleMenus, then one action per command in table order, stored in
// actions_ by command id. The extra shortcuts are set last because setShortcuts replaces the
// single key taken from the table.
void SampleEditorWindow::buildMenus() {
    std::map<std::string_view, QMenu*> menus;
    for (const std::string_view title : sampleMenus())
        menus[title] = menuBar()->addMenu(fromStd(title));
    for (const SampleCommandInfo& info : sampleCommands()) {
        // at throws if a command names a menu missing from sampleMenus.
        QMenu* menu = menus.at(info.menu);
        // A separator is never the first item of a menu.
        if (info.separatorBefore && !menu->isEmpty()) menu->addSeparator();
        auto* action = new QAction(fromStd(info.text), this);
        if (!info.keys.empty()) {
            action->setShortcut(QKeySequence(fromStd(info.keys)));
            // The keys fire only while the editor window is active, so they do not act while the
            // main window has focus.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setStatusTip(fromStd(info.help));
        action->setCheckable(info.checkable);
        const SampleCommand id = info.id;
        // Every trigger goes through run, which checks allowed before it executes anything.
        connect(action, &QAction::triggered, this, [this, id] { run(id); });
        menu->addAction(action);
        actions_.emplace(id, action);
    }
    // Redo's second key, as in the main window.
    actions_.at(SampleCommand::Redo)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    // Keypad plus and minus zoom too.
    actions_.at(SampleCommand::ZoomIn)
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+=")),
                        QKeySequence(QStringLiteral("Ctrl++")),
                        QKeySequence(Qt::Key_Plus | Qt::KeypadModifier)});
    actions_.at(SampleCommand::ZoomOut)
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+-")),
                        QKeySequence(Qt::Key_Minus | Qt::KeypadModifier)});
}

// Reuses the menu actions, so toolbar buttons share their enabled and checked state. sampleToolbar
// may list only ids that buildMenus added, because actions_.at throws otherwise.
void SampleEditorWindow::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Sample Editor"));
    bar->setObjectName(QStringLiteral("sampleToolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    for (const SampleCommand id : sampleToolbar()) {
        // Close in the toolbar list marks a separator; Close itself gets no button.
        if (id == SampleCommand::Close) {
            bar->addSeparator();
            continue;
        }
        QAction* action = actions_.at(id);
        action->setIcon(sampleCommandIcon(id, palette()));
        // The tooltip names the key, as the main toolbar's do.
        const SampleCommandInfo& info = sampleCommand(id);
        // Removes the mnemonic ampersands: a text "&Cut" with keys "Ctrl+X" gives the tooltip "Cut
        // (Ctrl+X)", with the keys written in the platform's own form.
        QString text = fromStd(info.text).remove(QLatin1Char('&'));
        if (!info.keys.empty())
            text += QStringLiteral(" (%1)").arg(
                QKeySequence(fromStd(info.keys)).toString(QKeySequence::NativeText));
        action->setToolTip(text);
        bar->addAction(action);
        if (QWidget* button = bar->widgetForAction(action)) {
            button->setAccessibleName(text);
            // Buttons never take focus, so clicking one leaves the keyboard with the widget that
            // had it.
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void SampleEditorWindow::buildStatus() {
    formatLabel_ = new QLabel(this);
    formatLabel_->setObjectName(QStringLiteral("format"));
    selectionLabel_ = new QLabel(this);
    selectionLabel_->setObjectName(QStringLiteral("selection"));
    pointerLabel_ = new QLabel(this);
    pointerLabel_->setObjectName(QStringLiteral("pointer"));
    // The width fits the longest pointer text of this shape, so the status bar does not shift as
    // the pointer moves.
    pointerLabel_->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0000000 (000.000 s): -00000")));
    loopLabel_ = new QLabel(this);
    loopLabel_->setObjectName(QStringLiteral("loop"));
    // Permanent widgets stay visible while showMessage text is shown, in the order added: pointer,
    // selection, loop, format.
    statusBar()->addPermanentWidget(pointerLabel_);
    statusBar()->addPermanentWidget(selectionLabel_);
    statusBar()->addPermanentWidget(loopLabel_);
    statusBar()->addPermanentWidget(formatLabel_);
}

// Returns null for an id with no action, where the at calls elsewhere would throw.
QAction* SampleEditorWindow::action(SampleCommand id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// Decides from the current sample, the busy state, the copy buffer and the current slot's loop.
// Four commands have their own rule; all others follow the needs field of their table entry.
bool SampleEditorWindow::allowed(SampleCommand id) const {
    const SampleData* data = samples_.sample();
    const bool idle = !busy();
    // A negative slot_ reads slot 0's record, which only feeds the loop flag below.
    const Instrument& record = app_.module().instrument(std::max(slot_, 0));
    // A loop counts only when there is a sample and its length is at least kShortestLoop.
    const bool loop = data != nullptr && record.loopLength() >= kShortestLoop;
    const bool buffer = samples_.copyBuffer().length() > 0;
    switch (id) {
    case SampleCommand::Undo:
        return idle && app_.editor().canUndo();
    case SampleCommand::Redo:
        return idle && app_.editor().canRedo();
    case SampleCommand::RecallLoop:
        return data != nullptr && idle && samples_.hasLoopSnapshot();
    case SampleCommand::ShowSelection:
        return data != nullptr && !samples_.selection().empty();
    default:
        break;
    }
    switch (sampleCommand(id).needs) {
    case SampleCommandNeeds::Nothing:
        return true;
    case SampleCommandNeeds::Sample:
        return data != nullptr;
    case SampleCommandNeeds::Edit:
        return data != nullptr && idle;
    case SampleCommandNeeds::Slot:
        return idle;
    case SampleCommandNeeds::CopyBuffer:
        return data != nullptr && buffer && idle;
    case SampleCommandNeeds::Buffer:
        return buffer;
    case SampleCommandNeeds::Loop:
        return loop;
    case SampleCommandNeeds::LoopEdit:
        return loop && idle;
    }
    // Reached only for a needs value the switch does not list.
    return false;
}

// Runs after each command and on each refusal. Besides the enabled state, it appends the next undo
// and redo step names to those actions' texts, and puts the two checkable actions back to the
// window's real state.
void SampleEditorWindow::refreshActions() {
    for (const auto& [id, action] : actions_)
        action->setEnabled(allowed(id));
    const std::string_view undo = app_.editor().undoName();
    const std::string_view redo = app_.editor().redoName();
    actions_.at(SampleCommand::Undo)
        ->setText(undo.empty() ? QStringLiteral("&Undo")
                               : QStringLiteral("&Undo ") + fromStd(undo));
    actions_.at(SampleCommand::Redo)
        ->setText(redo.empty() ? QStringLiteral("&Redo")
                               : QStringLiteral("&Redo ") + fromStd(redo));
    actions_.at(SampleCommand::Freehand)->setChecked(freehand_);
    actions_.at(SampleCommand::RulerSeconds)->setChecked(view_->rulerInSeconds());
}

} // namespace sx::ui
