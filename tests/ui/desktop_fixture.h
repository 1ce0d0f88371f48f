#pragma once
// The application and its main window as the window tests drive them:
// tracker importers registered, option dialogs refreshed by key, the
// window shown. Call from initTestCase / cleanupTestCase.

#include "app/options/options.h"
#include "files/import/tracker_importers.h"
#include "ui/application.h"
#include "ui/dialogs/dialog_registry.h"
#include "ui/main_window.h"

#include <QtTest>

#include <memory>

namespace sx::test {

// True once the window is on screen.
[[nodiscard]] inline bool startDesktop(std::unique_ptr<ui::SonorixApp>& app,
                                       std::unique_ptr<ui::MainWindow>& window) {
    registerTrackerImporters();
    options().setRefresher(&ui::dialogRegistry());
    app = std::make_unique<ui::SonorixApp>();
    window = std::make_unique<ui::MainWindow>(*app);
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

// The window goes before the application it shows.
inline void stopDesktop(std::unique_ptr<ui::SonorixApp>& app,
                        std::unique_ptr<ui::MainWindow>& window) {
    window.reset();
    app.reset();
    options().setRefresher(nullptr);
}

} // namespace sx::test
