#include "ui/instruments/tool_window.h"

#include "app/options/options.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/window_place.h"

#include <QKeyEvent>

#include <algorithm>

namespace sx::ui {

ToolWindow::ToolWindow(const QString& title, std::uint32_t windowRow, SonorixApp& app,
                       QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), app_(app), mainWindow_(mainWindow), windowRow_(windowRow) {
    setWindowTitle(title);
    connect(&app, &SonorixApp::moduleChanged, this, &ToolWindow::moduleChanged);
    if (const CommandRouter* router = CommandRouter::of(mainWindow))
        addActions(router->keyedActions());
}

bool ToolWindow::event(QEvent* event) {
    // The window's own plain keys (typing in a list, Esc) before the
    // commands'; Ctrl keys go on to the commands.
    if (event->type() == QEvent::ShortcutOverride &&
        keyStaysWithControl(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ToolWindow::moduleChanged(const ChangeEvent& change) {
    if (isVisible() && (change.what == ModelChange::Module || shows(change))) refresh();
}

void ToolWindow::open() {
    show();
    raise();
    activateWindow();
}

void ToolWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
    if (!placed_) {
        restorePlace();
        placed_ = true;
    }
}

void ToolWindow::restorePlace() {
    const WindowPositionEntry* row = options().windowPositions().findByNumber(windowRow_);
    if (row != nullptr) restoreWindowPlace(*this, storedPlace(*row), mainWindow_);
}

void ToolWindow::recordPlace() {
    if (!isVisible() || !placed_) return;
    WindowPositionEntry* row = options().windowPositions().findByNumber(windowRow_);
    if (row == nullptr) return;
    if (windowPositionsKept()) {
        row->x = x();
        row->y = y();
    }
    row->width = static_cast<std::uint16_t>(std::clamp(width(), 2, 0xFFFF));
    row->height = static_cast<std::uint16_t>(std::clamp(height(), 2, 0xFFFF));
}

void ToolWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    recordPlace();
}

void ToolWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    recordPlace();
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sx::ui
