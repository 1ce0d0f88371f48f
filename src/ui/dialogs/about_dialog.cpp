// The about box: the program's name, version and a line on what it is.

#include "shell/shell_texts.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

class AboutDialog final : public SettingsDialog {
public:
    explicit AboutDialog(QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("About Sonorix"), mainWindow, QStringLiteral("About")) {
        auto* layout = new QHBoxLayout(this);
        auto* icon = new QLabel(this);
        // The application's window icon is drawn at 64 by 64 pixels, and AlignTop keeps it level
        // with the name instead of centring it beside the column.
        icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
        icon->setAlignment(Qt::AlignTop);
        layout->addWidget(icon);
        auto* column = new QVBoxLayout;
        auto* name = new QLabel(QStringLiteral("<b>Sonorix</b>"), this);
        QFont big = name->font();
        // This scales the font by half again for the heading: 10 pt becomes 15 pt.
        big.setPointSizeF(big.pointSizeF() * 1.5);
        name->setFont(big);
        column->addWidget(name);
        column->addWidget(new QLabel(
            QStringLiteral("Version %1").arg(QString::fromStdString(longVersionText())), this));
        auto* what = new QLabel(
            QStringLiteral("A music-module editor and player of the tracker kind."), this);
        what->setWordWrap(true);
        column->addWidget(what);
        // The stretch pushes the OK button to the bottom of the column.
        column->addStretch();
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        // OK is the only button, and it accepts the dialog.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        column->addWidget(buttons);
        layout->addLayout(column);
    }
};

} // namespace

// Each call builds a new dialog, and the class stays hidden in this file behind the factory.
SettingsDialog* makeAboutDialog(QWidget* mainWindow) {
    return new AboutDialog(mainWindow);
}

} // namespace sx::ui
