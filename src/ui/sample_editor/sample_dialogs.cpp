#include "ui/sample_editor/sample_dialogs.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/mixer.h"
#include "audio/pitch_table.h"
#include "model/module.h"
#include "model/sample_data.h"
#include "sample_editing/chord_shape.h"
#include "sample_editing/sample_limits.h"
#include "sample_editing/time_stretch.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/sample_editor/background_work.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace sx::ui {

SampleEditorDialog* makeRecordSampleDialog(SampleEditorWindow& window);

namespace {

QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "0.45 s, 88.2 KB": what a sample of that many frames holds.
QString sizeText(std::uint64_t frames, bool stereo, bool sixteenBit, std::uint32_t rate) {
    const double bytes = static_cast<double>(sampleBytes(frames, stereo, sixteenBit));
    const QString size = bytes >= 1024.0 * 1024
                             ? QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1)
                             : QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 s at %2 Hz, %3")
        .arg(static_cast<double>(frames) / std::max<std::uint32_t>(rate, 1), 0, 'f', 2)
        .arg(rate)
        .arg(size);
}

QSpinBox* spinFor(QWidget* parent, const QString& suffix = {}) {
    auto* spin = new QSpinBox(parent);
    spin->setSuffix(suffix);
    spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 40);
    return spin;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

std::uint32_t currentRate(SampleEditorWindow& window) {
    const Module& module = window.app().module();
    return module.instrument(module.currentInstrument()).effectiveRate();
}

// ---- New ------------------------------------------------------------------------

class NewDialog final : public SampleEditorDialog {
public:
    explicit NewDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("New Sample"), SampleDialogKind::New, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        length_ = spinFor(this, QStringLiteral(" frames"));
        length_->setObjectName(QStringLiteral("length"));
        bindSpin(length_, optkey::SampleEditorNewLength);
        form->addRow(QStringLiteral("Length:"), length_);
        auto* stereo = new QCheckBox(QStringLiteral("Stereo"), this);
        bindCheck(stereo, optkey::SampleEditorNewStereo);
        auto* sixteen = new QCheckBox(QStringLiteral("16-bit"), this);
        bindCheck(sixteen, optkey::SampleEditorNew16Bit);
        auto* shape = new QHBoxLayout;
        shape->addWidget(stereo);
        shape->addWidget(sixteen);
        shape->addStretch();
        form->addRow(QStringLiteral("Format:"), shape);
        size_ = new QLabel(this);
        form->addRow(QString(), size_);
        layout->addLayout(form);
        replaces_ = note({}, this);
        layout->addWidget(replaces_);
        for (const std::uint32_t key :
             {optkey::SampleEditorNewLength, optkey::SampleEditorNewStereo,
              optkey::SampleEditorNew16Bit})
            followOption(key, [this] { follow(); });
        addFoot(layout, {commandButton(
                            QStringLiteral("Create"),
                            [this] {
                                Options& o = options();
                                samples().createSample(static_cast<std::uint32_t>(
                                                           o.get(optkey::SampleEditorNewLength)),
                                                       o.get(optkey::SampleEditorNewStereo) != 0,
                                                       o.get(optkey::SampleEditorNew16Bit) != 0);
                                close();
                            },
                            false)});
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        const Options& o = options();
        size_->setText(
            sizeText(static_cast<std::uint32_t>(std::max(o.get(optkey::SampleEditorNewLength), 0)),
                     o.get(optkey::SampleEditorNewStereo) != 0,
                     o.get(optkey::SampleEditorNew16Bit) != 0, currentRate(window())));
        replaces_->setText(samples().sample() != nullptr
                               ? QStringLiteral("The new, silent sample takes the place of the "
                                                "instrument's sample (Undo brings it back).")
                               : QStringLiteral("The new sample is silent: record, draw or paste "
                                                "into it."));
    }

private:
    QSpinBox* length_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* replaces_ = nullptr;
};

// ---- Volume ---------------------------------------------------------------------

class VolumeDialog final : public SampleEditorDialog {
public:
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
        auto* maxClip = spinFor(this, QStringLiteral(" % over full scale"));
        bindSpin(maxClip, optkey::SampleEditorVolumeMaxClip);
        followOption(optkey::SampleEditorVolumeCheckClipping, [maxClip] {
            maxClip->setEnabled(options().get(optkey::SampleEditorVolumeCheckClipping) != 0);
        });
        form->addRow(clipping, maxClip);
        layout->addLayout(form);
        auto* presets = new QHBoxLayout;
        for (const auto& [text, preset] :
             {std::pair{QStringLiteral("Fade In"), VolumePreset::FadeIn},
              std::pair{QStringLiteral("Fade Out"), VolumePreset::FadeOut},
              std::pair{QStringLiteral("Halve"), VolumePreset::Halve},
              std::pair{QStringLiteral("Double"), VolumePreset::Double},
              std::pair{QStringLiteral("Max"), VolumePreset::Max}}) {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, guarded([this, preset = preset] {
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
    explicit AdjustDcDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Adjust DC"), SampleDialogKind::AdjustDc, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* level = spinFor(this);
        level->setObjectName(QStringLiteral("level"));
        bindSpin(level, optkey::SampleEditorAdjustDcLevel);
        form->addRow(QStringLiteral("Change DC Level by:"), level);
        auto* values = new QLabel(this);
        followOption(optkey::SampleEditorAdjustDcLevel, [values] {
            values->setText(
                QStringLiteral("= %1 in 16-bit values")
                    .arg(options().get(optkey::SampleEditorAdjustDcLevel) * kDcLevelStep));
        });
        form->addRow(QString(), values);
        layout->addLayout(form);
        auto* calculate = commandButton(QStringLiteral("Calculate Average Deviation"), [this] {
            options().set(optkey::SampleEditorAdjustDcLevel, samples().averageDeviation());
        });
        layout->addWidget(calculate);
        layout->addWidget(
            note(QStringLiteral("Calculate Average Deviation proposes the level that centres the "
                                "selection around zero."),
                 this));
        addFoot(layout, {commandButton(QStringLiteral("Adjust DC"), [this] {
                    window().runTask(samples().prepareAdjustDc(
                        options().get(optkey::SampleEditorAdjustDcLevel) * kDcLevelStep));
                })});
    }
};

// ---- Mix --------------------------------------------------------------------------

class MixDialog final : public SampleEditorDialog {
public:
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
        mix_ = commandButton(QStringLiteral("Mix"), [this] {
            const Options& o = options();
            window().runTask(
                samples().prepareMixCopyBuffer({o.get(optkey::SampleEditorMixSourceLevel),
                                                o.get(optkey::SampleEditorMixDestinationLevel)}));
        });
        addFoot(layout, {mix_});
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        const SampleData& buffer = samples().copyBuffer();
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
                    echo.milliseconds = static_cast<std::uint32_t>(
                        o.get(optkey::SampleEditorEchoTimeBetweenEchoes));
                    echo.percent = o.get(optkey::SampleEditorEchoVolumeLevel);
                    echo.cross = o.get(optkey::SampleEditorEchoCrossEcho) != 0;
                    window().runTask(samples().prepareAddEchoes(echo));
                })});
    }
};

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
        const auto run = [this](bool compress) {
            const int level = std::abs(options().get(optkey::SampleEditorCompandLevel));
            window().runTask(samples().prepareCompand(compress ? level : -level));
        };
        addFoot(layout, {commandButton(QStringLiteral("Compress"), [run] { run(true); }),
                         commandButton(QStringLiteral("Expand"), [run] { run(false); })});
    }
};

// ---- Filter -----------------------------------------------------------------------

class FilterDialog final : public SampleEditorDialog {
public:
    explicit FilterDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Filter"), SampleDialogKind::Filter, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* type = new QGroupBox(QStringLiteral("Filter Type"), this);
        auto* typeLayout = new QVBoxLayout(type);
        typeLayout->addWidget(radioRow(optkey::SampleEditorFilterType,
                                       {QStringLiteral("Lowpass"), QStringLiteral("Highpass"),
                                        QStringLiteral("Bandpass"), QStringLiteral("Bandstop")}));
        layout->addWidget(type);
        auto* form = new QFormLayout;
        auto* lower = spinFor(this, QStringLiteral(" Hz"));
        lower->setObjectName(QStringLiteral("lower"));
        bindSpin(lower, optkey::SampleEditorFilterLowerFrequency);
        form->addRow(QStringLiteral("Lower Frequency (Hz):"), lower);
        auto* upper = spinFor(this, QStringLiteral(" Hz"));
        upper->setObjectName(QStringLiteral("upper"));
        bindSpin(upper, optkey::SampleEditorFilterUpperFrequency);
        form->addRow(QStringLiteral("Upper Frequency (Hz):"), upper);
        auto* gain = spinFor(this, QStringLiteral(" dB"));
        bindSpin(gain, optkey::SampleEditorFilterGain);
        form->addRow(QStringLiteral("Gain (dB):"), gain);
        layout->addLayout(form);
        taps_ = note({}, this);
        layout->addWidget(taps_);
        for (const std::uint32_t key :
             {optkey::SampleEditorFilterType, optkey::SampleEditorFilterLowerFrequency,
              optkey::SampleEditorFilterUpperFrequency})
            followOption(key, [this, upper] {
                upper->setEnabled(request().type == SampleFilterType::Bandpass ||
                                  request().type == SampleFilterType::Bandstop);
                follow();
            });
        addFoot(layout, {commandButton(QStringLiteral("Filter"), [this] {
                    const FilterRequest wanted = request();
                    if (!filterUsable(wanted)) {
                        // Refused before anything runs; the fields keep their values.
                        taps_->setText(fromStd(kFilterWidthText));
                        showStatus(kFilterWidthText);
                        return;
                    }
                    window().runTask(samples().prepareFilter(wanted));
                })});
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        if (taps_ == nullptr) return;
        const FilterRequest wanted = request();
        if (!filterUsable(wanted)) {
            taps_->setText(fromStd(kFilterWidthText));
            return;
        }
        const std::uint32_t rate = currentRate(window());
        taps_->setText(QStringLiteral("%1 taps at the instrument's %2 Hz: the narrower the "
                                      "band, the longer it takes.")
                           .arg(filterTapCount(wanted, rate))
                           .arg(rate));
    }

private:
    [[nodiscard]] static FilterRequest request() {
        const Options& o = options();
        return {
            static_cast<SampleFilterType>(std::clamp(o.get(optkey::SampleEditorFilterType), 0, 3)),
            static_cast<double>(o.get(optkey::SampleEditorFilterLowerFrequency)),
            static_cast<double>(o.get(optkey::SampleEditorFilterUpperFrequency)),
            static_cast<double>(o.get(optkey::SampleEditorFilterGain))};
    }
    QLabel* taps_ = nullptr;
};

// ---- Time stretch ---------------------------------------------------------------------

class TimestretchDialog final : public SampleEditorDialog {
public:
    explicit TimestretchDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Time Stretch"), SampleDialogKind::Timestretch, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* by = spinFor(this, QStringLiteral(" %"));
        bindSpin(by, optkey::SampleEditorTimeStretchStretchBy);
        form->addRow(QStringLiteral("Stretch by:"), by);
        auto* block = spinFor(this, QStringLiteral(" frames"));
        block->setObjectName(QStringLiteral("blockSize"));
        bindSpin(block, optkey::SampleEditorTimeStretchBlockSize);
        auto* blockRow = new QHBoxLayout;
        blockRow->addWidget(block, 1);
        blockRow->addWidget(
            commandButton(QStringLiteral("Estimate Period"), [this] { estimate(); }));
        form->addRow(QStringLiteral("Block Size:"), blockRow);
        layout->addLayout(form);
        layout->addWidget(note(QStringLiteral("The whole sample gets longer without changing its "
                                              "pitch. A block size of one period of the sound "
                                              "(Estimate Period finds it) sounds smoothest."),
                               this));
        addFoot(
            layout, {commandButton(QStringLiteral("Apply Stretching"), [this] {
                const Options& o = options();
                window().runTask(samples().prepareTimeStretch(
                    {o.get(optkey::SampleEditorTimeStretchStretchBy),
                     static_cast<std::uint32_t>(o.get(optkey::SampleEditorTimeStretchBlockSize))}));
            })});
    }

private:
    void estimate() {
        std::shared_ptr<const SampleData> copy = samples().snapshot();
        if (!copy) return;
        auto found = std::make_shared<std::optional<std::uint32_t>>();
        BackgroundWork::Job job;
        job.title = QStringLiteral("Estimating period...");
        job.abortable = true;
        job.label = [](const ProgressStep& step) {
            return QStringLiteral("Estimating period [%1]...").arg(step.value);
        };
        job.work = [copy, found](const Progress& progress) {
            *found = estimatePeriod(*copy, progress);
        };
        job.done = [this, found](bool) {
            if (!*found) return; // aborted
            if (usableBlockSize(**found)) {
                options().set(optkey::SampleEditorTimeStretchBlockSize,
                              static_cast<std::int32_t>(**found));
                window().notice(QStringLiteral("Estimated period: %1 frames.").arg(**found));
            } else {
                window().notice(QStringLiteral("No period between 2 and 2048 frames was found."));
            }
        };
        window().statusBar()->showMessage(QStringLiteral("Estimating period..."));
        window().work().start(std::move(job));
    }
};

// ---- Pitch change -------------------------------------------------------------------------

class PitchChangeDialog final : public SampleEditorDialog {
public:
    explicit PitchChangeDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Change Pitch"), SampleDialogKind::PitchChange, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        const auto frequencyRow = [this, form](const QString& label, std::uint32_t key) {
            auto* row = new QHBoxLayout;
            auto* hertz = spinFor(this);
            auto* nearest = new QLabel(this);
            nearest->setMinimumWidth(
                nearest->fontMetrics().horizontalAdvance(QStringLiteral("C#-3 ")));
            bindFrequency(hertz, nearest, key, [this, key](std::int32_t value) {
                cancelFinetune_ = false; // typed by hand
                options().set(key, value, true);
            });
            row->addWidget(hertz, 1);
            row->addWidget(nearest);
            form->addRow(label, row);
        };
        frequencyRow(QStringLiteral("Source Pitch:"),
                     optkey::SampleEditorChangePitchSourceFrequency);
        frequencyRow(QStringLiteral("Dest. Pitch:"),
                     optkey::SampleEditorChangePitchDestinationFrequency);
        layout->addLayout(form);
        auto* presets = new QGridLayout;
        const auto preset = [&](const QString& text, int row, int column, double ratio,
                                bool cancel = false) {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this,
                    guarded([this, ratio, cancel] { setPitches(ratio, cancel); }));
            presets->addWidget(button, row, column);
        };
        preset(QStringLiteral("Octave Up"), 0, 0, 2.0);
        preset(QStringLiteral("Octave Down"), 0, 1, 0.5);
        preset(QStringLiteral("Halfstep Up"), 1, 0, std::pow(2.0, 1.0 / 12));
        preset(QStringLiteral("Halfstep Down"), 1, 1, std::pow(2.0, -1.0 / 12));
        preset(QStringLiteral("Cancel Finetune"), 2, 0, 1.0, true);
        auto* presetBox = new QGroupBox(QStringLiteral("Presets"), this);
        presetBox->setLayout(presets);
        layout->addWidget(presetBox);
        layout->addWidget(note(QStringLiteral("The whole sample is written again: from the "
                                              "source pitch to the destination pitch it gets "
                                              "shorter (higher) or longer (lower)."),
                               this));
        addFoot(layout, {commandButton(QStringLiteral("Change Pitch"), [this] {
                    const Options& o = options();
                    window().runTask(samples().prepareChangePitch(
                        static_cast<std::uint32_t>(
                            o.get(optkey::SampleEditorChangePitchSourceFrequency)),
                        static_cast<std::uint32_t>(
                            o.get(optkey::SampleEditorChangePitchDestinationFrequency)),
                        cancelFinetune_));
                    cancelFinetune_ = false;
                })});
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Pitches never set start from the instrument's own rate.
        const std::int32_t rate =
            static_cast<std::int32_t>(std::min<std::uint32_t>(currentRate(window()), 65535));
        for (const std::uint32_t key : {optkey::SampleEditorChangePitchSourceFrequency,
                                        optkey::SampleEditorChangePitchDestinationFrequency})
            if (options().get(key) == 0) options().set(key, rate);
        SampleEditorDialog::showEvent(event);
    }

private:
    // The presets: from the instrument's rate to `ratio` times it, or (to
    // cancel the finetune) to the rate its finetune plays at.
    void setPitches(double ratio, bool cancel) {
        const Module& module = window().app().module();
        const Instrument& record = module.instrument(module.currentInstrument());
        const std::uint32_t rate = record.effectiveRate();
        double destination = rate * ratio;
        if (cancel) {
            constexpr int kReferenceNote = 24;
            destination = rate *
                          static_cast<double>(Mixer::noteRate(kReferenceNote, record.finetune())) /
                          Mixer::noteRate(kReferenceNote, 0);
        }
        options().set(optkey::SampleEditorChangePitchSourceFrequency,
                      static_cast<std::int32_t>(std::min<std::uint32_t>(rate, 65535)));
        options().set(
            optkey::SampleEditorChangePitchDestinationFrequency,
            static_cast<std::int32_t>(std::clamp<double>(std::lround(destination), 1, 65535)));
        cancelFinetune_ = cancel;
    }
    bool cancelFinetune_ = false;
};

// ---- Chord ------------------------------------------------------------------------------------

class ChordDialog final : public SampleEditorDialog {
public:
    explicit ChordDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Create Chord"), SampleDialogKind::Chord, owner) {
        auto* layout = new QHBoxLayout;
        auto* outer = new QVBoxLayout(this);
        outer->addLayout(layout);
        auto* notesBox = new QGroupBox(QStringLiteral("Notes"), this);
        auto* notes = new QFormLayout(notesBox);
        const std::uint32_t keys[] = {
            optkey::SampleEditorChordsNote1, optkey::SampleEditorChordsNote2,
            optkey::SampleEditorChordsNote3, optkey::SampleEditorChordsNote4};
        const QString labels[] = {QStringLiteral("Root (the sample's pitch):"),
                                  QStringLiteral("Note 2:"), QStringLiteral("Note 3:"),
                                  QStringLiteral("Note 4:")};
        for (int i = 0; i < 4; ++i) {
            auto* chooser = new QComboBox(this);
            chooser->setObjectName(QStringLiteral("note%1").arg(i + 1));
            bindNote(chooser, keys[i]);
            notes->addRow(labels[i], chooser);
        }
        layout->addWidget(notesBox);

        auto* shapeBox = new QGroupBox(QStringLiteral("Build on the Root"), this);
        auto* shape = new QFormLayout(shapeBox);
        const auto list = [&](const QString& label, std::uint32_t key, const QStringList& items) {
            auto* chooser = new QComboBox(this);
            chooser->addItems(items);
            bindList(chooser, key);
            shape->addRow(label, chooser);
        };
        const auto names = [](std::span<const ChordInterval> intervals) {
            QStringList items;
            for (const ChordInterval& interval : intervals)
                items << fromStd(interval.name);
            return items;
        };
        list(QStringLiteral("Third:"), optkey::SampleEditorChordsThird, names(chordThirds()));
        list(QStringLiteral("Fifth:"), optkey::SampleEditorChordsBasic, names(chordFifths()));
        list(QStringLiteral("Added Note:"), optkey::SampleEditorChordsFourth,
             names(chordAddedNotes()));
        QStringList inversions;
        for (const std::string_view name : chordInversions())
            inversions << fromStd(name);
        list(QStringLiteral("Inversion:"), optkey::SampleEditorChordsInversion, inversions);
        auto* build = new QPushButton(QStringLiteral("Set Notes 2-4"), this);
        build->setAutoDefault(false);
        connect(build, &QPushButton::clicked, this, guarded([this] { buildNotes(); }));
        shape->addRow(build);
        layout->addWidget(shapeBox);

        auto* erase = new QCheckBox(QStringLiteral("Erase Trailing Notes"), this);
        bindCheck(erase, optkey::SampleEditorChordsEraseTrailingNotes);
        auto* full = new QCheckBox(QStringLiteral("Full Volume"), this);
        bindCheck(full, optkey::SampleEditorChordsFullVolume);
        auto* flags = new QHBoxLayout;
        flags->addWidget(erase);
        flags->addWidget(full);
        flags->addStretch();
        outer->addLayout(flags);
        addFoot(outer, {commandButton(QStringLiteral("Create Chord"), [this] {
                    const Options& o = options();
                    ChordRequest request;
                    request.root = o.get(optkey::SampleEditorChordsNote1);
                    request.notes = {o.get(optkey::SampleEditorChordsNote2),
                                     o.get(optkey::SampleEditorChordsNote3),
                                     o.get(optkey::SampleEditorChordsNote4)};
                    request.eraseTrailingNotes =
                        o.get(optkey::SampleEditorChordsEraseTrailingNotes) != 0;
                    request.fullVolume = o.get(optkey::SampleEditorChordsFullVolume) != 0;
                    if (request.root == 0) {
                        showStatus("Choose the root note: the note the sample plays at.");
                        return;
                    }
                    window().runTask(samples().prepareCreateChord(request));
                })});
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Without a root yet: the note nearest the instrument's own pitch.
        if (options().get(optkey::SampleEditorChordsNote1) == 0) {
            const int root = std::clamp(nearestNote(currentRate(window())) + 1, 1, kLastChordNote);
            options().set(optkey::SampleEditorChordsNote1, root);
        }
        SampleEditorDialog::showEvent(event);
    }

private:
    void buildNotes() {
        const Options& o = options();
        const ChordShape shape{
            o.get(optkey::SampleEditorChordsThird), o.get(optkey::SampleEditorChordsBasic),
            o.get(optkey::SampleEditorChordsFourth), o.get(optkey::SampleEditorChordsInversion)};
        const std::array<int, 3> notes = chordNotes(o.get(optkey::SampleEditorChordsNote1), shape);
        options().set(optkey::SampleEditorChordsNote2, notes[0]);
        options().set(optkey::SampleEditorChordsNote3, notes[1]);
        options().set(optkey::SampleEditorChordsNote4, notes[2]);
    }
};

// ---- Add workspace ------------------------------------------------------------------------------

class AddWorkspaceDialog final : public SampleEditorDialog {
public:
    explicit AddWorkspaceDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Add Workspace"), SampleDialogKind::AddWorkspace,
                             owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* frames = spinFor(this, QStringLiteral(" frames"));
        frames->setObjectName(QStringLiteral("frames"));
        bindSpin(frames, optkey::SampleEditorAddWorkspaceSamples);
        form->addRow(QStringLiteral("Silence to Add:"), frames);
        length_ = new QLabel(this);
        form->addRow(QString(), length_);
        form->addRow(QStringLiteral("Where:"),
                     radioRow(optkey::SampleEditorAddWorkspaceAddToEnd,
                              {QStringLiteral("At the Start"), QStringLiteral("At the End")}));
        layout->addLayout(form);
        followOption(optkey::SampleEditorAddWorkspaceSamples, [this] { follow(); });
        addFoot(layout, {commandButton(QStringLiteral("Add Silence"), [this] {
                    const Options& o = options();
                    // The row's default (0) lies below its range: that adds nothing.
                    const std::int32_t count = o.get(optkey::SampleEditorAddWorkspaceSamples);
                    samples().addSilence(static_cast<std::uint64_t>(std::max(count, 0)),
                                         o.get(optkey::SampleEditorAddWorkspaceAddToEnd) == 0);
                })});
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        if (length_ == nullptr) return;
        const SampleData* data = samples().sample();
        const auto frames = static_cast<std::uint64_t>(
            std::max(options().get(optkey::SampleEditorAddWorkspaceSamples), 0));
        length_->setText(sizeText(frames, data != nullptr && data->stereo(),
                                  data == nullptr || data->sixteenBit(), currentRate(window())));
    }

private:
    QLabel* length_ = nullptr;
};

// ---- Settings
// ---------------------------------------------------------------------------------------

class DisplaySettingsDialog final : public SampleEditorDialog {
public:
    explicit DisplaySettingsDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Sample Editor Settings"), SampleDialogKind::Settings,
                             owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        form->addRow(
            QStringLiteral("Display Type:"),
            radioRow(optkey::SampleEditorDisplayType,
                     {QStringLiteral("Lines"), QStringLiteral("Dots"), QStringLiteral("Filled")}));
        form->addRow(QStringLiteral("Pixel Density:"),
                     sliderRow(optkey::SampleEditorPixelDensity, QStringLiteral(" px")));
        auto* zoom = spinFor(this, QStringLiteral(" frames"));
        bindSpin(zoom, optkey::SampleEditorMinimumZoom);
        form->addRow(QStringLiteral("Minimum Zoom:"), zoom);
        auto* centre = new QCheckBox(QStringLiteral("Center Zoom Slide on Range"), this);
        bindCheck(centre, optkey::SampleEditorCenterZoomSlideOnRange);
        form->addRow(centre);
        layout->addLayout(form);
        layout->addWidget(note(QStringLiteral("Pixel Density: how wide each drawn column of the "
                                              "waveform is. Minimum Zoom: the fewest frames the "
                                              "display shows. Center Zoom Slide on Range: the zoom "
                                              "commands keep the selection in the middle."),
                               this));
        addFoot(layout, {});
    }
};

} // namespace

// ---- The base
// -------------------------------------------------------------------------------------

SampleEditorDialog::SampleEditorDialog(const QString& title, SampleDialogKind kind,
                                       SampleEditorWindow& window)
    : SettingsDialog(title, &window, sampleDialogRow(kind)), window_(window), kind_(kind) {
    setObjectName(sampleDialogRow(kind));
    connect(&window, &SampleEditorWindow::stateChanged, this, [this] { follow(); });
}

QPushButton* SampleEditorDialog::commandButton(const QString& text, std::function<void()> action,
                                               bool needsSample) {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this,
            [action = std::move(action)] { guardedCall(action); });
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
    follow();
}

QWidget* SampleEditorDialog::sliderRow(std::uint32_t key, const QString& suffix) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const OptionEntry* entry = options().find(key);
    const int minimum = entry != nullptr ? entry->minimum() : 0;
    const int maximum = entry != nullptr ? entry->maximum() : 100;
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setMinimumWidth(160);
    bindSlider(slider, key, minimum, maximum);
    auto* spin = spinFor(row, suffix);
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
    SettingsDialog::done(QDialog::Accepted);
}

SampleEditorDialog* makeSampleDialog(SampleDialogKind kind, SampleEditorWindow& window) {
    switch (kind) {
    case SampleDialogKind::New:
        return new NewDialog(window);
    case SampleDialogKind::Volume:
        return new VolumeDialog(window);
    case SampleDialogKind::AdjustDc:
        return new AdjustDcDialog(window);
    case SampleDialogKind::Mix:
        return new MixDialog(window);
    case SampleDialogKind::CreateNoise:
        return new NoiseDialog(window);
    case SampleDialogKind::Echo:
        return new EchoDialog(window);
    case SampleDialogKind::Compand:
        return new CompandDialog(window);
    case SampleDialogKind::Filter:
        return new FilterDialog(window);
    case SampleDialogKind::Timestretch:
        return new TimestretchDialog(window);
    case SampleDialogKind::PitchChange:
        return new PitchChangeDialog(window);
    case SampleDialogKind::Chord:
        return new ChordDialog(window);
    case SampleDialogKind::Record:
        return makeRecordSampleDialog(window);
    case SampleDialogKind::AddWorkspace:
        return new AddWorkspaceDialog(window);
    case SampleDialogKind::Settings:
        return new DisplaySettingsDialog(window);
    }
    return nullptr;
}

} // namespace sx::ui
