// The dialogs of the longer processing: Filter and Time Stretch (with its
// period estimate, run in the background).
#include "ui/sample_editor/sample_dialog_parts.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/sample_data.h"
#include "sample_editing/time_stretch.h"
#include "ui/sample_editor/background_work.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace sx::ui {

namespace {

// ---- Filter -----------------------------------------------------------------------

class FilterDialog final : public SampleEditorDialog {
public:
    // Every field writes its option key. The Filter button rebuilds the request from those options
    // through request(), so the values it uses are the stored ones, not the widgets' own state.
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
        // Changing the type or either frequency re-enables the upper field and refreshes the tap
        // text. Gain is not among these keys, so editing it leaves the tap text as it is.
        for (const std::uint32_t key :
             {optkey::SampleEditorFilterType, optkey::SampleEditorFilterLowerFrequency,
              optkey::SampleEditorFilterUpperFrequency})
            followOption(key, [this, upper] {
                // Only Bandpass and Bandstop use the upper frequency, so it is greyed out for the
                // other two types.
                upper->setEnabled(request().type == SampleFilterType::Bandpass ||
                                  request().type == SampleFilterType::Bandstop);
                follow();
            });
        addFoot(layout, {commandButton(QStringLiteral("Filter"), [this] {
                    const FilterRequest wanted = request();
                    // An unusable request shows the width message both in the dialog and in the
                    // status bar, and no task is prepared.
                    if (!filterUsable(wanted)) {
                        // Refused before anything runs; the fields keep their values.
                        taps_->setText(fromStd(kFilterWidthText));
                        showStatus(kFilterWidthText);
                        return;
                    }
                    // prepareFilter builds the work from the current samples, and runTask runs it
                    // through the editor window.
                    window().runTask(samples().prepareFilter(wanted));
                })});
    }

protected:
    // taps_ is still null while the base constructor or followOption calls this before the
    // constructor has created the label, so the early return avoids writing to it.
    void follow() override {
        SampleEditorDialog::follow();
        if (taps_ == nullptr) return;
        const FilterRequest wanted = request();
        if (!filterUsable(wanted)) {
            taps_->setText(fromStd(kFilterWidthText));
            return;
        }
        // The tap count depends on the instrument's rate. The same request needs more taps at a
        // higher rate, and the text shows both numbers.
        const std::uint32_t rate = currentRate(window());
        taps_->setText(QStringLiteral("%1 taps at the instrument's %2 Hz: the narrower the "
                                      "band, the longer it takes.")
                           .arg(filterTapCount(wanted, rate))
                           .arg(rate));
    }

private:
    // The stored type is clamped to 0 to 3 before the cast, so a value outside that range maps to
    // the nearest end and never to an enum value that does not exist.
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
    // Stretch by is a percentage and Block Size is in frames. Both are read back from Options when
    // Apply Stretching is pressed.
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
                // The block size option is an int and is cast to std::uint32_t for the request.
                window().runTask(samples().prepareTimeStretch(
                    {o.get(optkey::SampleEditorTimeStretchStretchBy),
                     static_cast<std::uint32_t>(o.get(optkey::SampleEditorTimeStretchBlockSize))}));
            })});
    }

private:
    void estimate() {
        // The period search works on a snapshot, so the work never touches the module while it
        // runs. Without sample data nothing starts.
        std::shared_ptr<const SampleData> copy = samples().snapshot();
        if (!copy) return;
        // The result goes through a shared_ptr that both the work and done hold. done runs only
        // after finish() has joined the thread, so the value is read without a lock.
        auto found = std::make_shared<std::optional<std::uint32_t>>();
        BackgroundWork::Job job;
        job.title = QStringLiteral("Estimating period...");
        job.abortable = true;
        // The label shows the step's value rather than a percentage, so the dialog reports what
        // the search has reached.
        job.label = [](const ProgressStep& step) {
            return QStringLiteral("Estimating period [%1]...").arg(step.value);
        };
        job.work = [copy, found](const Progress& progress) {
            *found = estimatePeriod(*copy, progress);
        };
        job.done = [this, found](bool) {
            // An empty optional means estimatePeriod found nothing, as happens after an abort. The
            // block size is then left alone and no notice is given.
            if (!*found) return; // aborted
            // A period is written to the block size option only when usableBlockSize accepts it.
            // Otherwise the notice names the 2 to 2048 frame range.
            if (usableBlockSize(**found)) {
                options().set(optkey::SampleEditorTimeStretchBlockSize,
                              static_cast<std::int32_t>(**found));
                window().notice(QStringLiteral("Estimated period: %1 frames.").arg(**found));
            } else {
                window().notice(QStringLiteral("No period between 2 and 2048 frames was found."));
            }
        };
        // The status text is set before the work starts, and the work's own dialog appears only
        // after its delay.
        window().statusBar()->showMessage(QStringLiteral("Estimating period..."));
        window().work().start(std::move(job));
    }
};

} // namespace

// Both factories return the dialogs as the SampleEditorDialog base. The classes stay inside this
// file's anonymous namespace.
SampleEditorDialog* makeFilterDialog(SampleEditorWindow& window) {
    return new FilterDialog(window);
}

SampleEditorDialog* makeTimestretchDialog(SampleEditorWindow& window) {
    return new TimestretchDialog(window);
}

} // namespace sx::ui
