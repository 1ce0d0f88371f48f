// The dialogs of the operations on sample values: Change Volume, Adjust DC,
// Mix with Copy Buffer, Create Noise, Create Echoes and Compand.
#include "ui/sample_editor/sample_dialog_parts.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/sample_data.h"
#include "ui/guarded.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace sx::ui {

namespace {

// ---- Volume ---------------------------------------------------------------------

class VolumeDialog final : public SampleEditorDialog {
public:
    // The levels, clipping check and limit are stored as options. The Change Volume button reads
    // all four back into a VolumeChange, so presets and sliders meet in the same stored values.
    explicit VolumeDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Change Volume"), SampleDialogKind::Volume, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Start Level:"),
                     sliderRow(optkey::SampleEditorVolumeStartLevel, QStringLiteral(" %")));
        form->addRow(QStringLiteral("End Level:"),
                     sliderRow(optkey::SampleEditorVolumeEndLevel, QStringLiteral(" %")));
        auto* clipping = new QCheckBox(QStringLiteral("Check Clipping"), this);
        clipping->setObjectName(QStringLiteral("checkClipping"));
        bindCheck(clipping, optkey::SampleEditorVolumeCheckClipping);
        // The limit is a percentage over full scale and is used only when Check Clipping is on.
        // The followOption hook greys it out whenever that option is zero.
        auto* maxClip = spinFor(this, QStringLiteral(" % over full scale"));
        bindSpin(maxClip, optkey::SampleEditorVolumeMaxClip);
        followOption(optkey::SampleEditorVolumeCheckClipping, [maxClip] {
            maxClip->setEnabled(options().get(optkey::SampleEditorVolumeCheckClipping) != 0);
        });
        form->addRow(clipping, maxClip);
        layout->addLayout(form);
        auto* presets = new QHBoxLayout;
        // Structured bindings over an initializer list of pairs give each button its text and its
        // VolumePreset.
        for (const auto& [text, preset] :
             {std::pair{QStringLiteral("Fade In"), VolumePreset::FadeIn},
              std::pair{QStringLiteral("Fade Out"), VolumePreset::FadeOut},
              std::pair{QStringLiteral("Halve"), VolumePreset::Halve},
              std::pair{QStringLiteral("Double"), VolumePreset::Double},
              std::pair{QStringLiteral("Max"), VolumePreset::Max}}) {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(false);
            // preset is captured by value because a structured binding cannot be captured directly
            // before C++20. guarded wraps the handler so that a failure in volumePreset is
            // reported instead of escaping the slot.
            connect(button, &QPushButton::clicked, this, guarded([this, preset = preset] {
                        // A preset does not change the sample. It only sets the two level options
                        // from the percentages samples() computes, and the user still has to press
                        // Change Volume.
                        const VolumePercentages levels = samples().volumePreset(preset);
                        options().set(optkey::SampleEditorVolumeStartLevel,
                                      static_cast<std::int32_t>(std::lround(levels.start)));
                        options().set(optkey::SampleEditorVolumeEndLevel,
                                      static_cast<std::int32_t>(std::lround(levels.end)));
                    }));
            presets->addWidget(button);
        }
        auto* presetBox = new QGroupBox(QStringLiteral("Presets"), this);
        presetBox->setLayout(presets);
        layout->addWidget(presetBox);
        // Each option is read at the moment of the click, so the change uses what the sliders and
        // presets last stored.
        addFoot(layout, {commandButton(QStringLiteral("Change Volume"), [this] {
                    const Options& o = options();
                    VolumeChange change;
                    change.startPercent = o.get(optkey::SampleEditorVolumeStartLevel);
                    change.endPercent = o.get(optkey::SampleEditorVolumeEndLevel);
                    change.checkClipping = o.get(optkey::SampleEditorVolumeCheckClipping) != 0;
                    change.maxClip = o.get(optkey::SampleEditorVolumeMaxClip);
                    window().runTask(samples().prepareChangeVolume(change));
                })});
    }
};

// ---- Adjust DC ------------------------------------------------------------------

class AdjustDcDialog final : public SampleEditorDialog {
public:
    // The spin holds a level in steps, and the 16-bit value is that level times kDcLevelStep. The
    // label under it and the Adjust DC command both use this product.
    explicit AdjustDcDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Adjust DC"), SampleDialogKind::AdjustDc, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* level = spinFor(this);
        level->setObjectName(QStringLiteral("level"));
        bindSpin(level, optkey::SampleEditorAdjustDcLevel);
        form->addRow(QStringLiteral("Change DC Level by:"), level);
        auto* values = new QLabel(this);
        // The label follows the option, not the spin, so it also updates when Calculate Average
        // Deviation sets the level.
        followOption(optkey::SampleEditorAdjustDcLevel, [values] {
            values->setText(
                QStringLiteral("= %1 in 16-bit values")
                    .arg(options().get(optkey::SampleEditorAdjustDcLevel) * kDcLevelStep));
        });
        form->addRow(QString(), values);
        layout->addLayout(form);
        // The proposed level is stored in the option, where the spin and the label both pick it
        // up. Nothing changes in the sample until Adjust DC is pressed.
        auto* calculate = commandButton(QStringLiteral("Calculate Average Deviation"), [this] {
            options().set(optkey::SampleEditorAdjustDcLevel, samples().averageDeviation());
        });
        layout->addWidget(calculate);
        layout->addWidget(
            note(QStringLiteral("Calculate Average Deviation proposes the level that centres the "
                                "selection around zero."),
                 this));
        // The stored level is multiplied by kDcLevelStep here, so prepareAdjustDc receives 16-bit
        // units.
        addFoot(layout, {commandButton(QStringLiteral("Adjust DC"), [this] {
                    window().runTask(samples().prepareAdjustDc(
                        options().get(optkey::SampleEditorAdjustDcLevel) * kDcLevelStep));
                })});
    }
};

// ---- Mix --------------------------------------------------------------------------

class MixDialog final : public SampleEditorDialog {
public:
    // The two sliders set the copy buffer's and the sample's share of the mix. follow() keeps the
    // note and the Mix button in step with the copy buffer's contents.
    explicit MixDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Mix with Copy Buffer"), SampleDialogKind::Mix, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Copy Buffer Level:"),
                     sliderRow(optkey::SampleEditorMixSourceLevel, QStringLiteral(" %")));
        form->addRow(QStringLiteral("Sample Level:"),
                     sliderRow(optkey::SampleEditorMixDestinationLevel, QStringLiteral(" %")));
        layout->addLayout(form);
        buffer_ = note({}, this);
        layout->addWidget(buffer_);
        // The button is kept in mix_ so that follow() can disable it when the copy buffer is
        // empty.
        mix_ = commandButton(QStringLiteral("Mix"), [this] {
            const Options& o = options();
            window().runTask(
                samples().prepareMixCopyBuffer({o.get(optkey::SampleEditorMixSourceLevel),
                                                o.get(optkey::SampleEditorMixDestinationLevel)}));
        });
        addFoot(layout, {mix_});
    }

protected:
    // This runs whenever the dialog refreshes, so the note tracks copies made while it is open. It
    // reports the buffer's length in frames and whether it is stereo.
    void follow() override {
        SampleEditorDialog::follow();
        const SampleData& buffer = samples().copyBuffer();
        // An empty buffer disables Mix, because there would be nothing to mix into the selection.
        if (buffer.length() == 0) {
            buffer_->setText(QStringLiteral("The copy buffer is empty: copy something first."));
            mix_->setEnabled(false);
        } else {
            buffer_->setText(
                QStringLiteral("The copy buffer (%1 frames, %2) is mixed into the "
                               "selection from its start.")
                    .arg(buffer.length())
                    .arg(buffer.stereo() ? QStringLiteral("stereo") : QStringLiteral("mono")));
        }
    }

private:
    QLabel* buffer_ = nullptr;
    QPushButton* mix_ = nullptr;
};

// ---- Noise, echo, compand ----------------------------------------------------------

class NoiseDialog final : public SampleEditorDialog {
public:
    // The single noise level option is passed as it stands to prepareAddNoise.
    explicit NoiseDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Create Noise"), SampleDialogKind::CreateNoise, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Noise Level:"),
                     sliderRow(optkey::SampleEditorCreateNoiseLevel));
        layout->addLayout(form);
        addFoot(layout, {commandButton(QStringLiteral("Create Noise"), [this] {
                    window().runTask(samples().prepareAddNoise(
                        options().get(optkey::SampleEditorCreateNoiseLevel)));
                })});
    }
};

class EchoDialog final : public SampleEditorDialog {
public:
    // The echo time is in milliseconds. Each echo's level is a percentage of the echo before it,
    // so, for example, 50 % gives echoes at 50 %, 25 % and 12.5 % of the original.
    explicit EchoDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Create Echoes"), SampleDialogKind::Echo, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* time = spinFor(this, QStringLiteral(" ms"));
        bindSpin(time, optkey::SampleEditorEchoTimeBetweenEchoes);
        form->addRow(QStringLiteral("Time Between Echoes (ms):"), time);
        auto* level = spinFor(this, QStringLiteral(" %"));
        bindSpin(level, optkey::SampleEditorEchoVolumeLevel);
        form->addRow(QStringLiteral("Echoes' Volume Level (% from previous echo):"), level);
        auto* cross = new QCheckBox(QStringLiteral("Cross Echo in Stereo Samples"), this);
        bindCheck(cross, optkey::SampleEditorEchoCrossEcho);
        form->addRow(cross);
        layout->addLayout(form);
        addFoot(layout, {commandButton(QStringLiteral("Create Echoes"), [this] {
                    const Options& o = options();
                    EchoSettings echo;
                    // The option is an int and is cast to std::uint32_t for EchoSettings.
                    echo.milliseconds = static_cast<std::uint32_t>(
                        o.get(optkey::SampleEditorEchoTimeBetweenEchoes));
                    echo.percent = o.get(optkey::SampleEditorEchoVolumeLevel);
                    // Cross Echo is stored as an int option; any non-zero value turns it on.
                    echo.cross = o.get(optkey::SampleEditorEchoCrossEcho) != 0;
                    window().runTask(samples().prepareAddEchoes(echo));
                })});
    }
};

// One level option serves both buttons, and the sign passed to prepareCompand picks the direction.
class CompandDialog final : public SampleEditorDialog {
public:
    explicit CompandDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Compand"), SampleDialogKind::Compand, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* level = spinFor(this);
        bindSpin(level, optkey::SampleEditorCompandLevel);
        form->addRow(QStringLiteral("Level:"), level);
        layout->addLayout(form);
        layout->addWidget(note(QStringLiteral("Compress lifts the quiet parts towards the loud "
                                              "ones, Expand lowers them; the higher the level, "
                                              "the stronger."),
                               this));
        // The stored level's sign is ignored and the button sets it. For example, a stored -30
        // becomes 30 for Compress and -30 for Expand.
        const auto run = [this](bool compress) {
            const int level = std::abs(options().get(optkey::SampleEditorCompandLevel));
            window().runTask(samples().prepareCompand(compress ? level : -level));
        };
        addFoot(layout, {commandButton(QStringLiteral("Compress"), [run] { run(true); }),
                         commandButton(QStringLiteral("Expand"), [run] { run(false); })});
    }
};

} // namespace

// Each factory returns a new dialog through its SampleEditorDialog base. The concrete classes stay
// inside this file's anonymous namespace.
SampleEditorDialog* makeVolumeDialog(SampleEditorWindow& window) {
    return new VolumeDialog(window);
}

SampleEditorDialog* makeAdjustDcDialog(SampleEditorWindow& window) {
    return new AdjustDcDialog(window);
}

SampleEditorDialog* makeMixDialog(SampleEditorWindow& window) {
    return new MixDialog(window);
}

SampleEditorDialog* makeNoiseDialog(SampleEditorWindow& window) {
    return new NoiseDialog(window);
}

SampleEditorDialog* makeEchoDialog(SampleEditorWindow& window) {
    return new EchoDialog(window);
}

SampleEditorDialog* makeCompandDialog(SampleEditorWindow& window) {
    return new CompandDialog(window);
}

} // namespace sx::ui
