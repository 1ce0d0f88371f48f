#pragma once
// Keys to commands: one application-wide event filter sees every key press
// at the widget with the focus. In the main window and in its modeless
// dialogs a command's key runs the command; other keys play notes in the
// tracker. Text fields keep their keys, dialogs their plain ones.

#include <QObject>

class QKeyEvent;
class QWidget;

namespace sx::ui {

class CommandRouter;
class MainWindow;

class KeyRouting final : public QObject {
public:
    KeyRouting(MainWindow& window, CommandRouter& router);
    ~KeyRouting() override;

    // A key at `receiver` (from a modeless dialog when `fromDialog`); true
    // when a command or the tracker took it.
    bool route(QKeyEvent* event, const QWidget* receiver, bool fromDialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& window_;
    CommandRouter& router_;
};

} // namespace sx::ui
