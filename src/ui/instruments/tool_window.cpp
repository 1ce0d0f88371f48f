/*
 * Base for top-level tool windows owned by the main window. A WindowPlace keeps each window's
 * geometry under the given row. Each window listens to SonorixApp::moduleChanged and calls the
 * subclass's refresh when the window is visible and the change is module-wide or is one that
 * shows() accepts. The main window's keyed actions are added here, so its shortcuts fire in these
 * windows too.
 */
#include "ui/instruments/tool_window.h"

#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/window_place.h"

#include <QKeyEvent>

namespace sx::ui {

ToolWindow::ToolWindow(const QString& title, std::uint32_t windowRow, SonorixApp& app,
                       QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), app_(app) {
    setWindowTitle(title);
    new WindowPlace(*this, windowRow, mainWindow);
    connect(&app, &SonorixApp::moduleChanged, this, &ToolWindow::moduleChanged);
    if (const CommandRouter* router = CommandRouter::of(mainWindow))
        addActions(router->keyedActions());
}

bool ToolWindow::event(QEvent* event) {
    // The window's own plain keys (typing in a list, Esc) before the
    // commands'; Ctrl keys go on to the commands.
    if (event->type() == QEvent::ShortcutOverride &&
        keyStaysWithControl(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key to the focused control as an ordinary
        // key press instead of firing a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ToolWindow::moduleChanged(const ChangeEvent& change) {
    // A hidden window skips the refresh; showEvent refreshes it when it is next shown, so it still
    // catches up.
    if (isVisible() && (change.what == ModelChange::Module || shows(change))) refresh();
}

void ToolWindow::open() {
    show();
    raise();
    activateWindow();
}

void ToolWindow::showEvent(QShowEvent* event) {
    // The refresh runs before the base show, so the window appears with current data.
    refresh();
    QWidget::showEvent(event);
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sx::ui
