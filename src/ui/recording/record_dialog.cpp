/*
 * Records the current song into a sample file on a worker thread, with file format, sample format,
 * speed, end of song and fade held in options and bound to the controls. record() copies the
 * module, then starts the worker, which runs recorder_ and, from the progress callback, stores
 * counts in atomics and posts progressCall_ so that showProgress() updates the labels on the main
 * thread. When the recorder returns or throws, the worker posts finish(), guarded by a weak
 * pointer to alive_. finish() joins the thread, restores the controls and reports any failure.
 * done() and the destructor both stop a running recording before the dialog goes away.
 */
#include "ui/recording/record_dialog.h"

#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/playback_settings.h"
#include "files/module_file.h"
#include "model/module.h"
#include "platform/engine_threads.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/ui_thread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>

namespace sx::ui {

// progressCall_ is posted both from the worker's progress callback and from the option observers;
// each time, it leads to showProgress() on the dialog.
RecordDialog::RecordDialog(SonorixApp& app, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Record Song As Sample"), mainWindow,
                     QStringLiteral("Record Song as Sample")),
      app_(app), progressCall_(std::make_unique<CoalescedCall>([this] { showProgress(); })) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* destination = new QWidget(this);
    auto* destinationLayout = new QHBoxLayout(destination);
    destinationLayout->setContentsMargins(0, 0, 0, 0);
    path_ = new QLabel(QStringLiteral("(none)"), destination);
    path_->setObjectName(QStringLiteral("path"));
    path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 36);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_ = new QPushButton(QStringLiteral("Set..."), destination);
    set_->setAutoDefault(false);
    connect(set_, &QPushButton::clicked, this,
            [this] { guardedCall([this] { chooseDestination(); }); });
    destinationLayout->addWidget(path_, 1);
    destinationLayout->addWidget(set_);
    form->addRow(QStringLiteral("Destination:"), destination);

    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    format_->addItems({QStringLiteral("RIFF WAV (.wav)"), QStringLiteral("AIFF (.aif)"),
                       QStringLiteral("MAUD (.maud)"), QStringLiteral("Raw data"),
                       QStringLiteral("FLAC (.flac)")});
    // The combo's row is bound to the option, so the order of these items must match the option's
    // values.
    bindList(format_, optkey::RecordAsSampleFileFormat);
    form->addRow(QStringLiteral("File Format:"), format_);
    // The list's order is the option's: 0 follows "Playback: Resolution".
    sampleFormat_ = new QComboBox(this);
    sampleFormat_->setObjectName(QStringLiteral("sampleFormat"));
    sampleFormat_->addItems({QStringLiteral("As Playback Resolution"), QStringLiteral("24-bit"),
                             QStringLiteral("32-bit float (WAV)")});
    bindList(sampleFormat_, optkey::RecordAsSampleSampleFormat);
    form->addRow(QStringLiteral("Sample Format:"), sampleFormat_);
    speedBox_ = new QSpinBox(this);
    speedBox_->setObjectName(QStringLiteral("speed"));
    speedBox_->setSuffix(QStringLiteral(" %"));
    bindSpin(speedBox_, optkey::RecordAsSampleRecordingSpeed);
    form->addRow(QStringLiteral("Recording Speed:"), speedBox_);

    // Where a song that repeats for ever ends: after its repeating part has
    // played this often, fading out over the seconds given.
    stopAtEnd_ = new QCheckBox(QStringLiteral("Stop at the end of the song"), this);
    stopAtEnd_->setObjectName(QStringLiteral("stopAtEnd"));
    bindCheck(stopAtEnd_, optkey::RecordAsSampleStopAtSongEnd);
    form->addRow(QString(), stopAtEnd_);
    passes_ = new QSpinBox(this);
    passes_->setObjectName(QStringLiteral("passes"));
    passes_->setSuffix(QStringLiteral(" \u00d7"));
    bindSpin(passes_, optkey::RecordAsSamplePasses);
    form->addRow(QStringLiteral("Play Repeating Part:"), passes_);
    fade_ = new QSpinBox(this);
    fade_->setObjectName(QStringLiteral("fade"));
    fade_->setSuffix(QStringLiteral(" s"));
    fade_->setSpecialValueText(QStringLiteral("None"));
    bindSpin(fade_, optkey::RecordAsSampleFadeSeconds);
    form->addRow(QStringLiteral("Fade Out:"), fade_);
    // Toggling "stop at the end" switches the repeat count and the fade on or off.
    connect(stopAtEnd_, &QCheckBox::toggled, this, [this] { enableControls(); });

    properties_ = new QLabel(this);
    properties_->setObjectName(QStringLiteral("properties"));
    duration_ = new QLabel(this);
    duration_->setObjectName(QStringLiteral("duration"));
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("size"));
    form->addRow(QStringLiteral("Sample Properties:"), properties_);
    form->addRow(QStringLiteral("Recorded Duration:"), duration_);
    form->addRow(QStringLiteral("Destination File Size:"), size_);
    layout->addLayout(form);

    auto* grid = new QGridLayout;
    // Each start button calls record() with its own block and continue flags; an error thrown by
    // record() goes through guardedCall.
    const auto start = [this, grid](const QString& text, int row, int column, bool block,
                                    bool continuePlaying) {
        auto* push = new QPushButton(text, this);
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, [this, block, continuePlaying] {
            guardedCall([&] { record(block, continuePlaying); });
        });
        grid->addWidget(push, row, column);
        starts_.push_back(push);
    };
    start(QStringLiteral("Record Song"), 0, 0, false, false);
    start(QStringLiteral("Continue Song"), 0, 1, false, true);
    start(QStringLiteral("Record Block"), 1, 0, true, false);
    start(QStringLiteral("Continue Block"), 1, 1, true, true);
    stop_ = new QPushButton(QStringLiteral("STOP RECORDING"), this);
    stop_->setObjectName(QStringLiteral("stop"));
    stop_->setAutoDefault(false);
    stop_->setEnabled(false);
    connect(stop_, &QPushButton::clicked, this, [this] { stopRecording(); });
    // STOP spans both columns under the four start buttons and is enabled only while recording.
    grid->addWidget(stop_, 2, 0, 1, 2);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    // The properties and the controls that count follow the options, also
    // when they change elsewhere (Load Settings, the playback dialog).
    for (const std::uint32_t key :
         {optkey::RecordAsSampleStopAtSongEnd, optkey::RecordAsSampleSampleFormat,
          optkey::RecordAsSampleFileFormat, optkey::PlaybackResolution, optkey::PlaybackFrequency})
        observers_.push_back(
            options().addObserver(key, [this](const OptionEntry&) { progressCall_->post(); }));
    // Fills the labels once at build time; from then on the observers keep them in step with the
    // options.
    showProgress();
}

// Observers go first so no option change can reach a dialog being destroyed. Resetting alive_
// expires the worker's weak pointer, so a queued finish() is skipped. A worker still running is
// told to stop and joined, and the recording flag is cleared here, because finish() will not run.
RecordDialog::~RecordDialog() {
    for (const Options::ObserverId id : observers_)
        options().removeObserver(id);
    alive_.reset(); // a finish still queued does nothing now
    if (worker_.joinable()) {
        stopWanted_ = true;
        recorder_.requestStop();
        worker_.join();
        app_.setRecording(false);
    }
}

// Builds a line such as "Stereo 24-bit, 48000 Hz", adding " float" for 32 bits; the rate falls
// back to 44100 when the frequency option maps to no rate. A width the chosen file format cannot
// hold is marked here, and record() refuses it.
QString RecordDialog::propertiesText() const {
    const bool stereo = app_.module().currentSong().flag(songflag::Stereo);
    const RecordSettings settings = recordSettingsFromOptions();
    const long bits = static_cast<long>(settings.bits);
    const long rate = static_cast<long>(
        outputRateOfChoice(static_cast<std::uint32_t>(options().get(optkey::PlaybackFrequency)))
            .value_or(44100));
    char text[80];
    std::snprintf(text, sizeof text, "%s %ld-bit%s, %ld Hz", stereo ? "Stereo" : "Mono", bits,
                  bits == 32 ? " float" : "", rate);
    QString shown = QString::fromLatin1(text);
    if (!recordFormatTakes(settings.format, settings.bits))
        shown += QStringLiteral(" (not in this file format)");
    return shown;
}

// Minutes and zero-padded seconds: 125 seconds reads "2:05".
QString RecordDialog::durationText() const {
    const auto seconds = static_cast<long>(secondsDone_.load());
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return QString::fromLatin1(text);
}

// Shows totalBytes_, not dataBytes_.
QString RecordDialog::sizeText() const {
    char text[48];
    std::snprintf(text, sizeof text, "%ld bytes", static_cast<long>(totalBytes_.load()));
    return QString::fromLatin1(text);
}

void RecordDialog::showProgress() {
    enableControls();
    properties_->setText(propertiesText());
    duration_->setText(durationText());
    size_->setText(sizeText());
}

void RecordDialog::showEvent(QShowEvent* event) {
    showProgress();
    SettingsDialog::showEvent(event);
}

// Overwriting is not confirmed in the file dialog; record() asks instead with confirmOverwrite().
// A cancelled dialog leaves the destination as it was.
void RecordDialog::chooseDestination() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record As Sample..."),
                                                      destination_, QStringLiteral("All Files (*)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) setDestination(path);
}

// A new destination resets the counters, so the labels stop showing the previous file's progress.
void RecordDialog::setDestination(const QString& path) {
    destination_ = path;
    path_->setText(QFileInfo(path).fileName());
    path_->setToolTip(path);
    secondsDone_ = 0;
    dataBytes_ = 0;
    totalBytes_ = 0;
    showProgress();
}

// The start buttons and Set are the reverse of STOP, so only one recording can be started at a
// time.
void RecordDialog::setRunning(bool running) {
    app_.setRecording(running);
    // Only STOP, the speed and the texts while recording.
    for (QPushButton* push : starts_)
        push->setEnabled(!running);
    set_->setEnabled(!running);
    stop_->setEnabled(running);
    enableControls();
    emit recordingChanged(running);
}

// The speed box is never disabled: settings.currentSpeed reads its option on each call, so the
// speed can still change during a recording. The repeat count and the fade only count when the
// song stops at its end.
void RecordDialog::enableControls() {
    const bool idle = !running();
    format_->setEnabled(idle);
    sampleFormat_->setEnabled(idle);
    stopAtEnd_->setEnabled(idle);
    passes_->setEnabled(idle && stopAtEnd_->isChecked());
    fade_->setEnabled(idle && stopAtEnd_->isChecked());
}

// The width check comes before any file dialog, so a format that cannot hold the width fails
// before the user is asked for a path. A cancelled path choice returns quietly. The module is
// copied so that edits made during the recording do not reach the recorder, and the program's
// track switches are copied to this dialog's own player.
void RecordDialog::record(bool blockMode, bool continuePlaying) {
    if (running()) return;
    // File format, sample width, speed, end of the song and fade as chosen.
    RecordSettings settings = recordSettingsFromOptions();
    if (!recordFormatTakes(settings.format, settings.bits))
        throw SX_Error_Misc("This file format cannot hold samples of that width.");
    if (destination_.isEmpty()) chooseDestination();
    if (destination_.isEmpty()) return;
    const std::string path = destination_.toStdString();
    // Asked here: the recorder's thread shows no boxes.
    confirmOverwrite(path);
    // The module as it is now, positions included, with the tracks the
    // program plays switched on and off alike.
    std::shared_ptr<Module> module = app_.module().copy();
    for (int track = 0; track < Player::kTracks; ++track)
        player_.setTrackEnabled(track, app_.player().trackEnabled(track));

    // A function rather than a number, so each call reads the option's value at that moment.
    settings.currentSpeed = [] {
        return static_cast<std::uint32_t>(options().get(optkey::RecordAsSampleRecordingSpeed));
    };
    settings.blockMode = blockMode;
    settings.continuePlaying = continuePlaying;
    // Already asked by confirmOverwrite() above, and the recorder's thread shows no boxes.
    settings.askBeforeOverwriting = false;

    secondsDone_ = 0;
    dataBytes_ = 0;
    totalBytes_ = 0;
    stopWanted_ = false;
    failure_ = nullptr;
    showProgress();
    setRunning(true);
    // The thread gets its own look at alive_: the destructor resets it.
    worker_ = std::thread([this, module, settings, path, alive = std::weak_ptr<int>(alive_)] {
        platform::nameThisThread("sx-record");
        try {
            // Runs on the worker: values go through atomics, and returning false (after STOP, a
            // close or destruction) ends the recording.
            recorder_.record(*module, path, settings, [this](const RecordProgress& progress) {
                dataBytes_ = progress.dataBytes;
                totalBytes_ = progress.totalBytes;
                secondsDone_ = static_cast<std::uint32_t>(progress.seconds());
                progressCall_->post();
                return !stopWanted_.load();
            });
        } catch (...) {
            // Any exception is kept, to be raised again on the main thread in finish().
            failure_ = std::current_exception();
        }
        // finish() runs on the main thread, and only if the dialog has not been destroyed in the
        // meantime.
        postToMain([this, alive] {
            if (alive.lock()) finish();
        });
    });
}

// STOP is disabled at once, so a second press does nothing; the controls return only when finish()
// calls setRunning(false).
void RecordDialog::stopRecording() {
    if (!running()) return;
    stopWanted_ = true;
    recorder_.requestStop();
    stop_->setEnabled(false);
}

// The join must happen before record() can assign a new thread, because assigning to a joinable
// std::thread calls std::terminate. The failure is reported after the controls are restored, and a
// close that was put off while recording happens last.
void RecordDialog::finish() {
    if (worker_.joinable()) worker_.join();
    setRunning(false);
    showProgress();
    if (failure_) {
        const std::exception_ptr failure = std::exchange(failure_, nullptr);
        guardedCall([&] { std::rethrow_exception(failure); });
    }
    if (closeWhenDone_) {
        closeWhenDone_ = false;
        done(QDialog::Accepted);
    }
}

// While recording, the close is put off: the recording is stopped and finish() calls done() again.
// The result passed in is ignored; the dialog always closes as accepted.
void RecordDialog::done(int result) {
    (void)result;
    if (running()) {
        closeWhenDone_ = true;
        stopRecording();
        return;
    }
    // Closing starts the shown duration and size again from 0.
    secondsDone_ = 0;
    dataBytes_ = 0;
    totalBytes_ = 0;
    showProgress();
    // The format and speed chosen stay chosen.
    SettingsDialog::done(QDialog::Accepted);
}

} // namespace sx::ui
