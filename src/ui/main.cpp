// The Sonorix desktop program. The main window, its menus and editors grow
// here; for now it opens an empty module and says "Ready.".

#include "model/module.h"
#include "platform/main_thread.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <memory>

int main(int argc, char** argv) {
    sx::platform::markMainThread();
    QApplication app(argc, argv);
    auto module = std::make_unique<sx::Module>();
    QMainWindow window;
    window.setWindowTitle(QString::fromStdString("Sonorix - " + module->currentSong().name()));
    window.setCentralWidget(new QLabel(QStringLiteral("Sonorix"))); // owned by the window
    window.statusBar()->showMessage(QStringLiteral("Ready."));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
