// "Playback Settings": the output device, rate, resolution, mixing and
// buffering, and what the last opened output settled on.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/device_output.h"
#include "platform/audio/audio_device.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// A dialog whose controls are all bound to playback options through the base class's bind helpers,
// plus a read-only box for what the last opened output reported. Each bound control writes its
// option as soon as the user changes it, and Cancel restores the values the options held at
// opening.
class PlaybackDialog final : public SettingsDialog {
public:
    explicit PlaybackDialog(QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("Playback Settings"), mainWindow) {
        auto* layout = new QVBoxLayout(this);
        auto* columns = new QHBoxLayout;
        layout->addLayout(columns);

        auto* output = new QGroupBox(QStringLiteral("Output"), this);
        auto* outputForm = new QFormLayout(output);
        auto* device = new QComboBox(output);
        // The list is filled once, here in the constructor, so it shows the devices that were
        // present when the dialog was built.
        for (const auto& info : platform::audio::audioSystem().devices())
            device->addItem(QString::fromStdString(info.description));
        // The placeholder keeps the combo box from being empty, so bindList always has an item it
        // can show.
        if (device->count() == 0) device->addItem(QStringLiteral("(no output device found)"));
        outputForm->addRow(QStringLiteral("Output Device:"), device);
        // The option stores the item's index, so a device is matched by its position in this list,
        // not by its description.
        bindList(device, optkey::PlaybackOutputDevice);
        // radioRow numbers the buttons from 0, so the option stores 0 for 11025 Hz up to 4 for
        // 96000 Hz, not the rate itself.
        outputForm->addRow(QStringLiteral("Frequency:"),
                           radioRow(optkey::PlaybackFrequency,
                                    {QStringLiteral("11025 Hz"), QStringLiteral("22050 Hz"),
                                     QStringLiteral("44100 Hz"), QStringLiteral("48000 Hz"),
                                     QStringLiteral("96000 Hz")}));
        // Stores 0 for 8-bit and 1 for 16-bit.
        outputForm->addRow(QStringLiteral("Resolution:"),
                           radioRow(optkey::PlaybackResolution,
                                    {QStringLiteral("8-bit"), QStringLiteral("16-bit")}));
        auto* clipping = new QComboBox(output);
        clipping->addItems(
            {QStringLiteral("No clipping"), QStringLiteral("Normal"), QStringLiteral("Soft")});
        clipping->setToolTip(QStringLiteral(
            "What happens to sound louder than full scale: No clipping wraps it round, Normal "
            "cuts it flat, Soft bends the loudest quarter smoothly towards full scale. Imported "
            "songs are clipped softly where Normal is chosen."));
        outputForm->addRow(QStringLiteral("Clipping Mode:"), clipping);
        // The stored value is the item's index: 0 no clipping, 1 normal, 2 soft.
        bindList(clipping, optkey::PlaybackClippingMode);
        auto* interpolation = new QComboBox(output);
        interpolation->addItems(
            {QStringLiteral("Classic"), QStringLiteral("Windowed sinc (high quality)")});
        interpolation->setToolTip(
            QStringLiteral("Classic mixes as ever (with Smoothing if checked); windowed sinc "
                           "keeps high notes free of aliasing at a little more processor time."));
        outputForm->addRow(QStringLiteral("Interpolation:"), interpolation);
        // Index 0 is Classic and index 1 is windowed sinc; the follow below tests for 0.
        bindList(interpolation, optkey::PlaybackInterpolation);
        auto* smoothing = new QCheckBox(QStringLiteral("Smoothing"), output);
        bindCheck(smoothing, optkey::PlaybackSmoothing);
        outputForm->addRow(smoothing);
        // Smoothing belongs to the classic mixer; sinc interpolation has no use for it.
        followOption(optkey::PlaybackInterpolation, [smoothing] {
            // Runs once now and again on every refresh of the interpolation key, so the box greys
            // out while sinc (1) is chosen. Its checked state and its option are left as they are.
            smoothing->setEnabled(options().get(optkey::PlaybackInterpolation) == 0);
        });
        auto* full = new QCheckBox(QStringLiteral("Full 16-bit Sample Volume"), output);
        bindCheck(full, optkey::PlaybackFull16BitSampleVolume);
        outputForm->addRow(full);
        columns->addWidget(output);

        auto* buffering = new QGroupBox(QStringLiteral("Buffering"), this);
        auto* bufferForm = new QFormLayout(buffering);
        // The lambda captures the layout and group by reference, and it is used only inside this
        // constructor. Each spin box takes its range from its option through bindSpin, or the
        // whole int range when the option has none.
        const auto spin = [&](const QString& label, std::uint32_t key, const QString& suffix) {
            auto* box = new QSpinBox(buffering);
            box->setSuffix(suffix);
            bufferForm->addRow(label, box);
            bindSpin(box, key);
        };
        spin(QStringLiteral("Buffer Size:"), optkey::PlaybackBufferSize, QStringLiteral(" frames"));
        spin(QStringLiteral("Fill Size Solid:"), optkey::PlaybackFillSizeSolid,
             QStringLiteral(" frames"));
        spin(QStringLiteral("Fill Size Responsive:"), optkey::PlaybackFillSizeResponsive,
             QStringLiteral(" frames"));
        spin(QStringLiteral("Update Interval:"), optkey::PlaybackUpdateInterval,
             QStringLiteral(" ms"));
        spin(QStringLiteral("Initial Fill Size:"), optkey::PlaybackInitialFillSize,
             QStringLiteral(" \u00d7"));
        auto* priority = new QComboBox(buffering);
        priority->addItems(
            {QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Realtime")});
        bufferForm->addRow(QStringLiteral("Priority:"), priority);
        // Stored as an index: Normal 0, High 1, Realtime 2.
        bindList(priority, optkey::PlaybackPriority);
        auto* inactive =
            new QCheckBox(QStringLiteral("Switch to Solid Mode when Inactive"), buffering);
        bindCheck(inactive, optkey::PlaybackSwitchToSolidModeWhenInactive);
        bufferForm->addRow(inactive);
        auto* primary = new QCheckBox(QStringLiteral("Mix to Primary Buffer"), buffering);
        bindCheck(primary, optkey::PlaybackMixToPrimaryBuffer);
        bufferForm->addRow(primary);
        columns->addWidget(buffering);

        layout->addWidget(new QLabel(
            QStringLiteral("Device Information (please send this information along with bug "
                           "reports):"),
            this));
        // Filled in showEvent rather than here, so each showing reflects the output opened most
        // recently.
        information_ = new QPlainTextEdit(this);
        information_->setReadOnly(true);
        // Five lines of the current font tall, so the box scales with the font.
        information_->setMinimumHeight(fontMetrics().lineSpacing() * 5);
        layout->addWidget(information_);
        // Cancel goes through SettingsDialog::done, which puts back the options changed since the
        // dialog opened.
        layout->addWidget(makeButtons());
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Read again on every show, because the dialog is built once and shown many times. An
        // empty text means no output has been opened.
        const QString text = QString::fromStdString(deviceInformationText());
        information_->setPlainText(
            text.isEmpty() ? QStringLiteral("No sound output has been opened yet.") : text);
        SettingsDialog::showEvent(event);
    }

private:
    // Owned through Qt parenting and set in the constructor, before any showEvent can use it.
    QPlainTextEdit* information_ = nullptr;
};

} // namespace

// The dialog is parented to mainWindow and is not deleted on close, so it lives as long as its
// parent.
SettingsDialog* makePlaybackDialog(QWidget* mainWindow) {
    return new PlaybackDialog(mainWindow);
}

} // namespace sx::ui
