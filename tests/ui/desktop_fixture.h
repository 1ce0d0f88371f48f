#pragma once
// The application and its main window as the window tests drive them:
// tracker importers registered, option dialogs refreshed by key, the
// window shown. Call from initTestCase / cleanupTestCase.

#include "app/options/options.h"
#include "files/import/tracker_importers.h"
#include "ui/application.h"
#include "ui/dialogs/dialog_registry.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QStringList>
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

// The controls of a window that share an Alt+letter ("&New Device" and
// "Patch &Names:"): one press then only moves between them. Each clash as
// "first / second"; none when every letter is the window's own.
[[nodiscard]] inline QStringList mnemonicClashes(QWidget* window) {
    QMap<QChar, QString> taken;
    QStringList clashes;
    const auto take = [&](QWidget* widget, const QString& text) {
        if (!widget->isVisibleTo(window)) return;
        for (qsizetype at = text.indexOf(u'&'); at >= 0 && at + 1 < text.size();
             at = text.indexOf(u'&', at + 2)) {
            if (text[at + 1] == u'&') continue;
            const QChar key = text[at + 1].toLower();
            if (taken.contains(key))
                clashes << taken[key] + QStringLiteral(" / ") + text;
            else
                taken.insert(key, text);
            return;
        }
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        take(button, button->text());
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() != nullptr) take(label, label->text());
    for (QGroupBox* box : window->findChildren<QGroupBox*>())
        take(box, box->title());
    return clashes;
}

} // namespace sx::test
