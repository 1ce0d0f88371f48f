// "Record Sample" (position row "Sample Editor Record"): the input device,
// rate, mode, length and buffer of a recording, a level meter that listens
// before the recording starts and follows it while it runs, and the
// recording itself (off the main thread, into the current slot, one undo
// step). A missing device or a start that fails is said in the dialog.

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/sample_data.h"
#include "platform/audio/capture_device.h"
#include "sample_editing/input_level.h"
#include "sample_editing/sample_limits.h"
#include "sample_editing/sample_recorder.h"
#include "ui/guarded.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/sample_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace sx::ui {

namespace {

// The rate option's choices 0 to 2 index this table; choice 3 (kOtherRate) is "Other:", and
// request() then takes the rate from the Other spin box instead.
constexpr std::uint32_t kRates[] = {11025, 22050, 44100};
constexpr int kOtherRate = 3;
// While the dialog listens, pollMeter() reads the input on each tick of this interval.
constexpr int kMeterMs = 50;
constexpr double kMeterFloorDb = -60.0;
// At one setPeak() per 50 ms tick, a full meter falls to empty in 17 ticks (1 / 0.06 ≈ 16.7),
// about 0.85 s.
constexpr double kMeterFallPerTick = 0.06; // of the meter's width

// A horizontal peak meter from -60 dBFS to 0: green, then amber from -12
// dB, red from -3 dB; the peak falls back slowly.
class LevelMeter final : public QWidget {
public:
    explicit LevelMeter(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("meter"));
        // Tall enough for one line of text plus 4 pixels.
        setMinimumHeight(fontMetrics().height() + 4);
        setAccessibleName(QStringLiteral("Input level"));
    }
    // A peak of 0..32768.
    void setPeak(std::int32_t peak) {
        // Peak 16384 gives 20·log10(0.5) ≈ -6.02 dBFS. Peak 0 or less skips the logarithm and
        // takes the -60 dB floor.
        const double db = peak > 0 ? 20 * std::log10(peak / 32768.0) : kMeterFloorDb;
        // Maps -60..0 dB onto 0..1. For example, -6.02 dB gives 53.98 / 60 ≈ 0.90. Anything below
        // the floor clamps to 0, and anything above 0 dB clamps to 1.
        const double level = std::clamp((db - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
        // A louder reading shows at once, but a quieter one lowers the bar by at most 0.06 per
        // call. After 0.90, a silent reading shows 0.84, not 0.
        level_ = std::max(level, level_ - kMeterFallPerTick);
        // Latches: once a peak reaches 32767, the outline stays red until reset().
        clipped_ = clipped_ || peak >= 32767;
        update();
    }
    void reset() {
        level_ = 0;
        clipped_ = false;
        update();
    }
    [[nodiscard]] double level() const { return level_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Shrunk by one pixel so the outline drawn along the right and bottom edges stays inside
        // the widget.
        const QRect bar = rect().adjusted(0, 0, -1, -1);
        painter.fillRect(bar, palette().color(QPalette::Base));
        // Converts dB to an x position on the same scale as setPeak(). On a 200-pixel bar, -12 dB
        // lands 48/60·200 = 160 pixels from the left.
        const auto at = [&](double db) {
            return bar.left() +
                   static_cast<int>((db - kMeterFloorDb) / -kMeterFloorDb * bar.width());
        };
        const int filled = bar.left() + static_cast<int>(level_ * bar.width());
        const struct {
            double from, to;
            QColor colour;
        } zones[] = {{kMeterFloorDb, -12, QColor(0x3c, 0xb3, 0x4a)},
                     {-12, -3, QColor(0xe0, 0xa8, 0x20)},
                     {-3, 0, QColor(0xd9, 0x3a, 0x1a)}};
        for (const auto& zone : zones) {
            const int left = at(zone.from);
            // Each colour zone ends at its own upper bound or at the fill, whichever comes first.
            // Zones lying wholly above the fill give right ≤ left and are skipped.
            const int right = std::min(at(zone.to), filled);
            if (right > left)
                painter.fillRect(QRect(left, bar.top(), right - left, bar.height()), zone.colour);
        }
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.4f);
        painter.setPen(ink);
        // Short 3-pixel scale ticks along the bottom edge at fixed dB marks.
        for (const double db : {-48.0, -36.0, -24.0, -12.0, -6.0, -3.0})
            painter.drawLine(at(db), bar.bottom() - 3, at(db), bar.bottom());
        painter.setPen(clipped_ ? QColor(0xd9, 0x3a, 0x1a) : ink);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
    }

private:
    double level_ = 0;
    bool clipped_ = false;
};

// The meter's input is open only while the dialog is shown, no recording runs and the window is
// not busy. A recording runs as a background job of the window, and follow() brings the button,
// message and listening back into line after every state change.
class RecordSampleDialog final : public SampleEditorDialog {
public:
    explicit RecordSampleDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Record Sample"), SampleDialogKind::Record, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        device_ = new QComboBox(this);
        device_->setObjectName(QStringLiteral("device"));
        for (const auto& info : platform::audio::captureSystem().devices())
            device_->addItem(QString::fromStdString(info.description));
        // Counted before the placeholder entry is added, so the placeholder never passes for a
        // device. found_ is set nowhere else.
        found_ = device_->count() > 0;
        if (!found_) device_->addItem(QStringLiteral("(no sound input found)"));
        bindList(device_, optkey::SampleEditorRecordDevice);
        form->addRow(QStringLiteral("Input Device:"), device_);
        auto* rates = radioRow(optkey::SampleEditorRecordRate,
                               {QStringLiteral("11025 Hz"), QStringLiteral("22050 Hz"),
                                QStringLiteral("44100 Hz"), QStringLiteral("Other:")});
        auto* other = new QSpinBox(this);
        other->setSuffix(QStringLiteral(" Hz"));
        bindSpin(other, optkey::SampleEditorRecordOtherRate);
        // The cast assumes radioRow() lays its choices out in a QHBoxLayout. Index 4 places the
        // spin box after the four rate choices.
        static_cast<QHBoxLayout*>(rates->layout())->insertWidget(4, other);
        form->addRow(QStringLiteral("Sampling Rate:"), rates);
        auto* mode = new QHBoxLayout;
        // Keeps a gap about four "x" wide between the channel choice and the bit-depth choice.
        mode->setSpacing(fontMetrics().horizontalAdvance(QStringLiteral("xxxx")));
        mode->addWidget(radioRow(optkey::SampleEditorRecordStereo,
                                 {QStringLiteral("Mono"), QStringLiteral("Stereo")}, true));
        mode->addWidget(radioRow(optkey::SampleEditorRecord16Bit,
                                 {QStringLiteral("8-bit"), QStringLiteral("16-bit")}, true));
        mode->addStretch();
        form->addRow(QStringLiteral("Mode:"), mode);
        auto* duration = new QSpinBox(this);
        duration->setObjectName(QStringLiteral("duration"));
        duration->setSuffix(QStringLiteral(" frames"));
        bindSpin(duration, optkey::SampleEditorRecordDuration);
        form->addRow(QStringLiteral("Duration:"), duration);
        size_ = new QLabel(this);
        form->addRow(QString(), size_);
        auto* buffer = new QSpinBox(this);
        buffer->setSuffix(QStringLiteral(" frames"));
        bindSpin(buffer, optkey::SampleEditorRecordBufferSize);
        form->addRow(QStringLiteral("Buffer Size:"), buffer);
        meter_ = new LevelMeter(this);
        form->addRow(QStringLiteral("Input Level:"), meter_);
        layout->addLayout(form);
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("message"));
        message_->setWordWrap(true);
        layout->addWidget(message_);

        // The spin box is usable only while "Other:" (choice 3) is the chosen rate.
        followOption(optkey::SampleEditorRecordRate, [other] {
            other->setEnabled(options().get(optkey::SampleEditorRecordRate) == kOtherRate);
        });
        // What is listened to follows the choices.
        for (const std::uint32_t key :
             {optkey::SampleEditorRecordDevice, optkey::SampleEditorRecordRate,
              optkey::SampleEditorRecordOtherRate, optkey::SampleEditorRecordStereo,
              optkey::SampleEditorRecord16Bit, optkey::SampleEditorRecordBufferSize,
              optkey::SampleEditorRecordDuration})
            followOption(key, [this] {
                showSize();
                // Reopens the meter's input with the new settings. The duration is in the key list
                // for the size text; listen() itself refuses while recording or busy.
                if (isVisible()) listen();
            });
        meterTimer_.setInterval(kMeterMs);
        // Started by listen() and stopped by stopListening(), so the timer runs only while a
        // monitor is open.
        QObject::connect(&meterTimer_, &QTimer::timeout, this, [this] { pollMeter(); });
        record_ = commandButton(
            QStringLiteral("Record"), [this] { record(); }, false);
        record_->setObjectName(QStringLiteral("record"));
        addFoot(layout, {record_});
    }

    // Closes the input in the destructor's body, before the members and the base class's child
    // widgets are destroyed.
    ~RecordSampleDialog() override { monitor_.reset(); }

protected:
    void showEvent(QShowEvent* event) override {
        SampleEditorDialog::showEvent(event);
        // Listening lasts exactly as long as the dialog is shown; hideEvent() closes the input
        // again.
        listen();
    }
    void hideEvent(QHideEvent* event) override {
        SampleEditorDialog::hideEvent(event);
        stopListening();
    }
    void follow() override {
        SampleEditorDialog::follow();
        // follow() can run before the constructor has made the button, because the base class
        // connects stateChanged first. Until then there is nothing to update.
        if (record_ == nullptr) return;
        const bool recording = recording_;
        record_->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
        // While recording the button stops it (the window is busy then).
        record_->setEnabled(found_ && (recording || !window().busy()));
        if (!found_)
            message_->setText(QStringLiteral("No sound input was found. Connect a microphone or "
                                             "a line input and open this dialog again."));
        // Reopens the meter once the window is idle again, for example after another long command
        // or after a failed listen() left monitor_ empty. An open monitor is left as it is.
        if (!recording && !window().busy() && isVisible() && !monitor_) listen();
    }

private:
    // Negative device or duration options become 0. A rate choice of 0..2 takes kRates: for
    // example, choice 1 gives 22050. Any other choice takes the Other rate option.
    [[nodiscard]] RecordRequest request() const {
        const Options& o = options();
        RecordRequest wanted;
        wanted.device =
            static_cast<std::size_t>(std::max(o.get(optkey::SampleEditorRecordDevice), 0));
        const int rate = o.get(optkey::SampleEditorRecordRate);
        wanted.rate = rate >= 0 && rate < kOtherRate
                          ? kRates[rate]
                          : static_cast<std::uint32_t>(o.get(optkey::SampleEditorRecordOtherRate));
        wanted.stereo = o.get(optkey::SampleEditorRecordStereo) != 0;
        wanted.sixteenBit = o.get(optkey::SampleEditorRecord16Bit) != 0;
        wanted.frames =
            static_cast<std::uint64_t>(std::max(o.get(optkey::SampleEditorRecordDuration), 0));
        wanted.bufferFrames =
            static_cast<std::uint32_t>(o.get(optkey::SampleEditorRecordBufferSize));
        return wanted;
    }

    void showSize() {
        const RecordRequest wanted = request();
        const double bytes =
            static_cast<double>(sampleBytes(wanted.frames, wanted.stereo, wanted.sixteenBit));
        // For example, 44100 frames at 22050 Hz shows "2.00 s" followed by the byte size in MiB.
        size_->setText(QStringLiteral("%1 s, %2 MB")
                           .arg(static_cast<double>(wanted.frames) / wanted.rate, 0, 'f', 2)
                           .arg(bytes / (1024.0 * 1024.0), 0, 'f', 2));
    }

    // Opens the chosen input for the meter (not while recording).
    void listen() {
        // Closing first keeps at most one monitor open. Each early return leaves the meter stopped
        // and at zero.
        stopListening();
        if (!found_ || recording_ || window().busy()) return;
        const RecordRequest wanted = request();
        try {
            monitor_ = std::make_unique<InputMonitor>(
                platform::audio::captureSystem(), wanted.device,
                platform::audio::PcmFormat{static_cast<std::uint16_t>(wanted.stereo ? 2 : 1),
                                           wanted.rate,
                                           static_cast<std::uint16_t>(wanted.sixteenBit ? 16 : 8)},
                std::clamp(wanted.bufferFrames, kMinRecordBuffer, kMaxRecordBuffer));
            message_->setText(QStringLiteral("Listening: the meter shows the input's level."));
            meterTimer_.start();
        } catch (const SX_Error& error) {
            message_->setText(QStringLiteral("The input cannot be listened to: %1")
                                  .arg(QString::fromStdString(error.text())));
        }
    }

    void stopListening() {
        meterTimer_.stop();
        monitor_.reset();
        meter_->reset();
    }

    void pollMeter() {
        if (!monitor_) return;
        // monitor_->poll() can throw; guardedCall keeps an error from escaping the timer's slot.
        guardedCall([this] { meter_->setPeak(monitor_->poll()); });
    }

    void record() {
        // While recording, the button is Stop: it aborts the window's job. The job's done handler
        // then runs with aborted set.
        if (recording_) {
            window().work().abort();
            return;
        }
        const RecordRequest wanted = request();
        // Refused before anything is allocated when it cannot be held.
        checkSampleSize(wanted.frames, wanted.stereo, wanted.sixteenBit);
        // The monitor must release the device before the job opens it for the recording.
        stopListening(); // the device is the recording's now
        // The job and its done handler share these holders. The worker writes the result or the
        // error text, and the handler reads them back on the main thread.
        auto recorded = std::make_shared<std::unique_ptr<SampleData>>();
        auto failure = std::make_shared<QString>();
        BackgroundWork::Job job;
        job.title = QStringLiteral("Recording...");
        job.abortable = true;
        // The worker captures neither this nor any widget, only the copied request and the shared
        // holders. Errors become text in failure instead of escaping the worker.
        job.work = [wanted, recorded, failure](const Progress& progress) {
            try {
                *recorded = recordSample(platform::audio::captureSystem(), wanted, progress);
            } catch (const SX_Error& error) {
                *failure = QString::fromStdString(error.text());
            }
        };
        // While recording, the meter timer is stopped, and each progress step's peak drives the
        // meter instead.
        job.step = [this](const ProgressStep& step) { meter_->setPeak(step.peak); };
        // An error takes precedence. Otherwise any recorded data, including the part kept after a
        // Stop, is committed at the requested rate. Either way, the button and listening are
        // restored afterwards.
        job.done = [this, recorded, failure, rate = wanted.rate](bool aborted) {
            recording_ = false;
            if (!failure->isEmpty()) {
                message_->setText(
                    QStringLiteral("The recording could not be made: %1").arg(*failure));
                showStatus(failure->toStdString());
            } else if (*recorded) {
                window().samples().commitRecording(std::move(*recorded), rate);
                message_->setText(aborted ? QStringLiteral("Stopped: what was recorded is kept.")
                                          : QStringLiteral("Recorded."));
            }
            follow();
            if (isVisible()) listen();
        };
        // Set before start() so follow() shows "Stop". If start() refuses the job, the flag is
        // cleared, and the follow() below restores the button and reopens the meter.
        recording_ = true;
        message_->setText(QStringLiteral("Recording..."));
        if (!window().work().start(std::move(job))) recording_ = false;
        follow();
    }

    QComboBox* device_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* message_ = nullptr;
    LevelMeter* meter_ = nullptr;
    QPushButton* record_ = nullptr;
    QTimer meterTimer_;
    std::unique_ptr<InputMonitor> monitor_;
    // True when the capture system listed at least one device when the dialog was made.
    bool found_ = false;
    // True from a successful start until the job's done handler runs.
    bool recording_ = false;
};

} // namespace

SampleEditorDialog* makeRecordSampleDialog(SampleEditorWindow& window) {
    // makeSampleDialog() calls this for SampleDialogKind::Record.
    return new RecordSampleDialog(window);
}

} // namespace sx::ui
