/*
 * The base of the sample editor's dialogs. sampleDialogRow() gives each kind the name of its
 * settings row, which the constructor also uses as the object name. Subclasses make their buttons
 * with commandButton(), which records whether each needs a sample, then call addFoot(), which
 * arranges the buttons and runs follow() once. After that, every stateChanged of the window runs
 * the virtual follow() again to grey or enable the buttons. makeSampleDialog() picks each kind's
 * maker.
 */
#include "ui/sample_editor/sample_dialogs.h"

#include "app/options/options.h"
#include "ui/guarded.h"
#include "ui/sample_editor/sample_dialog_parts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace sx::ui {

QString sampleDialogRow(SampleDialogKind kind) {
    switch (kind) {
    case SampleDialogKind::New:
        return QStringLiteral("Sample Editor New");
    case SampleDialogKind::Volume:
        return QStringLiteral("Sample Editor Volume");
    case SampleDialogKind::AdjustDc:
        return QStringLiteral("Sample Editor Adjust DC");
    case SampleDialogKind::Mix:
        return QStringLiteral("Sample Editor Mix");
    case SampleDialogKind::CreateNoise:
        return QStringLiteral("Sample Editor Create Noise");
    case SampleDialogKind::Echo:
        return QStringLiteral("Sample Editor Echo");
    case SampleDialogKind::Compand:
        return QStringLiteral("Sample Editor Compand");
    case SampleDialogKind::Filter:
        return QStringLiteral("Sample Editor Filter");
    case SampleDialogKind::Plugin:
        return QStringLiteral("Sample Editor Plugin");
    case SampleDialogKind::Timestretch:
        return QStringLiteral("Sample Editor Timestretch");
    case SampleDialogKind::PitchChange:
        return QStringLiteral("Sample Editor Pitch Change");
    case SampleDialogKind::Chord:
        return QStringLiteral("Sample Editor Chord");
    case SampleDialogKind::Record:
        return QStringLiteral("Sample Editor Record");
    case SampleDialogKind::AddWorkspace:
        return QStringLiteral("Sample Editor Add Workspace");
    case SampleDialogKind::Settings:
        return QStringLiteral("Sample Editor Settings");
    }
    // Reached only for a value outside the enum, and gives an empty row name.
    return {};
}

SampleEditorDialog::SampleEditorDialog(const QString& title, SampleDialogKind kind,
                                       SampleEditorWindow& window)
    : SettingsDialog(title, &window, sampleDialogRow(kind)), window_(window), kind_(kind) {
    setObjectName(sampleDialogRow(kind));
    // follow() is virtual, so a subclass's override also runs on each state change of the window.
    connect(&window, &SampleEditorWindow::stateChanged, this, [this] { follow(); });
}

QPushButton* SampleEditorDialog::commandButton(const QString& text, std::function<void()> action,
                                               bool needsSample) {
    auto* button = new QPushButton(text, this);
    // Without autoDefault, Enter does not go to whichever button last had focus. addFoot() chooses
    // the default button explicitly.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this,
            [action = std::move(action)] { guardedCall(action); });
    // follow() enables or greys every button recorded here.
    commands_.push_back({button, needsSample});
    return button;
}

void SampleEditorDialog::addFoot(QBoxLayout* layout, std::initializer_list<QPushButton*> commands) {
    auto* buttons = new QDialogButtonBox(this);
    for (QPushButton* button : commands)
        buttons->addButton(button, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    if (commands.size() > 0) {
        // Enter runs the dialog's command.
        (*commands.begin())->setDefault(true);
    }
    layout->addStretch();
    layout->addWidget(buttons);
    // Gives the buttons their enabled state before the dialog is first shown.
    follow();
}

QWidget* SampleEditorDialog::sliderRow(std::uint32_t key, const QString& suffix) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const OptionEntry* entry = options().find(key);
    // An option with no entry gets a 0..100 range.
    const int minimum = entry != nullptr ? entry->minimum() : 0;
    const int maximum = entry != nullptr ? entry->maximum() : 100;
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setMinimumWidth(160);
    bindSlider(slider, key, minimum, maximum);
    auto* spin = spinFor(row, suffix);
    // Narrower than spinFor()'s default: room for four digits and a percent sign. The slider and
    // spin box are bound to the same option key.
    spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0000 %")) + 40);
    bindSpin(spin, key);
    layout->addWidget(slider, 1);
    layout->addWidget(spin);
    return row;
}

void SampleEditorDialog::follow() {
    const bool idle = !window_.busy();
    const bool sample = window_.samples().sample() != nullptr;
    for (const Command& command : commands_)
        command.button->setEnabled(idle && (sample || !command.needsSample));
}

void SampleEditorDialog::showEvent(QShowEvent* event) {
    SettingsDialog::showEvent(event);
    follow();
}

void SampleEditorDialog::done(int) {
    // Whatever result is passed, the dialog ends as Accepted, so closing it by Escape or Close
    // keeps what was set.
    SettingsDialog::done(QDialog::Accepted);
}

SampleEditorDialog* makeSampleDialog(SampleDialogKind kind, SampleEditorWindow& window) {
    switch (kind) {
    case SampleDialogKind::New:
        return makeNewSampleDialog(window);
    case SampleDialogKind::Volume:
        return makeVolumeDialog(window);
    case SampleDialogKind::AdjustDc:
        return makeAdjustDcDialog(window);
    case SampleDialogKind::Mix:
        return makeMixDialog(window);
    case SampleDialogKind::CreateNoise:
        return makeNoiseDialog(window);
    case SampleDialogKind::Echo:
        return makeEchoDialog(window);
    case SampleDialogKind::Compand:
        return makeCompandDialog(window);
    case SampleDialogKind::Filter:
        return makeFilterDialog(window);
    case SampleDialogKind::Plugin:
        return makePluginEffectDialog(window);
    case SampleDialogKind::Timestretch:
        return makeTimestretchDialog(window);
    case SampleDialogKind::PitchChange:
        return makePitchChangeDialog(window);
    case SampleDialogKind::Chord:
        return makeChordDialog(window);
    case SampleDialogKind::Record:
        return makeRecordSampleDialog(window);
    case SampleDialogKind::AddWorkspace:
        return makeAddWorkspaceDialog(window);
    case SampleDialogKind::Settings:
        return makeDisplaySettingsDialog(window);
    }
    // An unknown kind gives no dialog.
    return nullptr;
}

} // namespace sx::ui
