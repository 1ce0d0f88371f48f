#pragma once
// The base of the instrument pool and instrument list windows: top-level
// windows beside the main window whose place and size are kept in the
// options file's window rows ("Instrument Pool", "Instrument List"), and
// which follow the module's changes. The main window's command keys work
// in them too (Ctrl+S saves while the pool has the focus); their controls
// keep their plain keys.

#include "model/change_notifier.h"

#include <QWidget>

#include <cstdint>

namespace sx::ui {

class SonorixApp;

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    ToolWindow(const QString& title, std::uint32_t windowRow, SonorixApp& app, QWidget* mainWindow);

    // Follows SonorixApp::moduleChanged.
    virtual void moduleChanged(const ChangeEvent& change);
    virtual void refresh() = 0;

    // Shows (or raises) the window.
    void open();

protected:
    [[nodiscard]] virtual bool shows(const ChangeEvent& change) const = 0;
    [[nodiscard]] SonorixApp& app() const { return app_; }

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SonorixApp& app_;
};

} // namespace sx::ui
