// "Display Settings": line numbers, track names, the gaps between a cell's
// fields, the tracker's colours and its fixed-pitch font.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "ui/dialogs/colour_button.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/guarded.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

class DisplayDialog final : public SettingsDialog {
public:
    explicit DisplayDialog(QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("Display Settings"), mainWindow) {
        auto* layout = new QVBoxLayout(this);
        auto* columns = new QHBoxLayout;
        layout->addLayout(columns);

        auto* left = new QVBoxLayout;
        auto* lines = new QGroupBox(QStringLiteral("Tracker"), this);
        auto* linesLayout = new QVBoxLayout(lines);
        // The helper captures the layouts by reference, which works because it is only called
        // inside this constructor.
        const auto check = [&](const QString& text, std::uint32_t key) {
            auto* box = new QCheckBox(text, lines);
            linesLayout->addWidget(box);
            bindCheck(box, key);
        };
        check(QStringLiteral("Line Numbering Starts at 1"), optkey::DisplayLineNumberingStartsAt1);
        check(QStringLiteral("No Leading 0s in Line Numbers"),
              optkey::DisplayNoLeading0sInLineNumbers);
        check(QStringLiteral("Show Track Names"), optkey::DisplaySettingsShowTrackNames);
        left->addWidget(lines);

        auto* gaps = new QGroupBox(QStringLiteral("Gaps (pixels)"), this);
        auto* gapForm = new QFormLayout(gaps);
        const auto gap = [&](const QString& label, std::uint32_t key) {
            auto* box = new QSpinBox(gaps);
            gapForm->addRow(label, box);
            bindSpin(box, key);
        };
        gap(QStringLiteral("Instr. Num - Command:"), optkey::DisplayGapInstrNumCommand);
        gap(QStringLiteral("Command - Level:"), optkey::DisplayGapCommandLevel);
        gap(QStringLiteral("Level Bytes:"), optkey::DisplayGapLevelBytes);
        left->addWidget(gaps);
        left->addStretch();
        columns->addLayout(left);

        auto* colours = new QGroupBox(QStringLiteral("Colors"), this);
        auto* grid = new QGridLayout(colours);
        // The follow box spans both grid columns in row 0, so the colour rows start at row 1.
        auto* follow = new QCheckBox(QStringLiteral("Follow the desktop's colors"), colours);
        grid->addWidget(follow, 0, 0, 1, 2);
        bindCheck(follow, optkey::DisplayFollowSystemColours);
        const std::pair<const char*, std::uint32_t> rows[] = {
            {"Background:", optkey::DisplayColorBackground},
            {"Note:", optkey::DisplayColorNote},
            {"Instr. Num:", optkey::DisplayColorInstrNum},
            {"Command:", optkey::DisplayColorCommand},
            {"Level 1:", optkey::DisplayColorLevel1},
            {"Level 2:", optkey::DisplayColorLevel2},
            {"Selection:", optkey::DisplayColorSelection},
        };
        int row = 1;
        for (const auto& [label, key] : rows) {
            auto* name = new QLabel(QString::fromLatin1(label), colours);
            auto* button = new ColourButton(colours);
            // The labels end in a colon, which chopped(1) removes. The button's accessible name
            // also becomes the colour chooser's title in ColourButton::choose.
            button->setAccessibleName(name->text().chopped(1));
            // With the button as buddy, the label's mnemonic moves focus to the button.
            name->setBuddy(button);
            grid->addWidget(name, row, 0);
            grid->addWidget(button, row, 1);
            // A colour chosen by hand stops the desktop's colours from
            // replacing it.
            bindColour(button, key, [key](std::int32_t value) {
                options().set(key, value);
                // The follow box is bound to the same key through bindCheck above.
                options().set(optkey::DisplayFollowSystemColours, 0);
            });
            ++row;
        }
        columns->addWidget(colours);

        auto* font = new QGroupBox(QStringLiteral("Tracker Font"), this);
        auto* fontRow = new QHBoxLayout(font);
        fontName_ = new QLabel(font);
        fontRow->addWidget(fontName_, 1);
        auto* choose = new QPushButton(QStringLiteral("Choose..."), font);
        auto* reset = new QPushButton(QStringLiteral("Default"), font);
        fontRow->addWidget(choose);
        fontRow->addWidget(reset);
        // guarded makes an error thrown by the font dialog or by the option write get reported
        // instead of escaping the signal.
        connect(choose, &QPushButton::clicked, this, guarded([this] { chooseFont(); }));
        connect(reset, &QPushButton::clicked, this, guarded([this] {
                    // The font label is not a bound control, so after the reset it is redrawn here
                    // by hand.
                    options().trackerFont().resetToDefault();
                    showFont();
                }));
        layout->addWidget(font);
        layout->addWidget(makeButtons());
        // This fills the font label once all the controls exist.
        showFont();
    }

private:
    void showFont() {
        const TrackerFontChoice& choice = options().trackerFont().choice();
        // For example, face Courier at 10 points shows as "Courier, 10 pt".
        fontName_->setText(choice.isDefault
                               ? QStringLiteral("Default (the desktop's fixed-pitch font)")
                               : QStringLiteral("%1, %2 pt")
                                     .arg(QString::fromStdString(choice.face))
                                     .arg(choice.points));
    }

    void chooseFont() {
        const TrackerFontChoice& current = options().trackerFont().choice();
        // With the default choice the chooser starts at the desktop's fixed-pitch font; otherwise
        // it starts at the stored face and size.
        QFont start = current.isDefault
                          ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                          : QFont(QString::fromStdString(current.face), current.points);
        bool ok = false;
        // MonospacedFonts limits the list to fixed-pitch faces.
        const QFont font = QFontDialog::getFont(&ok, start, this, QStringLiteral("Tracker Font"),
                                                QFontDialog::MonospacedFonts);
        // Cancel leaves the stored choice as it was.
        if (!ok) return;
        TrackerFontChoice choice;
        choice.isDefault = false;
        // The family name is cut to kMaxFace characters before it is stored.
        choice.face = font.family().left(TrackerFontChoice::kMaxFace).toStdString();
        // pointSize() returns -1 for a font sized in pixels, and max keeps the stored size at
        // least 1.
        choice.points = std::max(1, font.pointSize());
        // The line height is measured from the chosen font now and stored with the choice.
        choice.height = QFontMetrics(font).height();
        options().trackerFont().set(choice);
        showFont();
    }

    QLabel* fontName_ = nullptr;
};

} // namespace

SettingsDialog* makeDisplayDialog(QWidget* mainWindow) {
    return new DisplayDialog(mainWindow);
}

} // namespace sx::ui
