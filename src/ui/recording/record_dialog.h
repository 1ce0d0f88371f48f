#pragma once
// "Record Song As Sample": renders the current song or block into a sample
// file (RIFF WAVE, AIFF, MAUD, raw or FLAC; 8, 16, 24-bit or float samples)
// through the SongRecorder, on a thread of its own, with the duration and
// size shown as it goes. "Stop at the end of the song" ends a song that
// repeats for ever where it comes back, after its passes and a fade.
//
// A recording plays a copy of the module taken when it starts (with the
// song positions, for Continue Song and Continue Block, and the tracks
// switched off in the program's player) through a player of its own: the
// program goes on playing, previewing and editing meanwhile, and none of
// that reaches the file. The application's recording mark still makes New,
// Open, Open Song, drops and Exit wait, and closing this dialog asks the
// recorder to stop and closes once it has. Only "STOP RECORDING", the speed
// (which may change while recording) and the information texts are live.

#include "app/options/options.h"
#include "player/player.h"
#include "player/song_recorder.h"
#include "ui/dialogs/settings_dialog.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace sx::ui {

class SonorixApp;

class RecordDialog final : public SettingsDialog {
    Q_OBJECT
public:
    RecordDialog(SonorixApp& app, QWidget* mainWindow);
    // Stops a recording still running and waits for it.
    ~RecordDialog() override;

    // "Set...": the destination file; the shown duration and size start
    // again from 0.
    void setDestination(const QString& path);
    [[nodiscard]] const QString& destination() const { return destination_; }
    // "Record Song", "Continue Song", "Record Block", "Continue Block".
    // Without a destination the file dialog asks for one first.
    void record(bool blockMode, bool continuePlaying);
    // "STOP RECORDING".
    void stopRecording();
    [[nodiscard]] bool running() const { return worker_.joinable(); }

    [[nodiscard]] QString durationText() const;
    [[nodiscard]] QString sizeText() const;
    [[nodiscard]] QString propertiesText() const;

signals:
    // A recording started or ended (the main window's commands follow).
    void recordingChanged(bool running);

protected:
    void showEvent(QShowEvent* event) override;
    // Closing while recording stops the recorder and closes once it has.
    void done(int result) override;

private:
    void chooseDestination();
    void finish();
    void showProgress();
    void setRunning(bool running);
    // Passes and fade only count when the recording stops at the song's end.
    void enableControls();

    SonorixApp& app_;
    Player player_; // the recording's own
    SongRecorder recorder_{player_};
    QString destination_;
    std::thread worker_;
    std::atomic<bool> stopWanted_{false};
    std::atomic<std::uint64_t> dataBytes_{0};
    std::atomic<std::uint64_t> totalBytes_{0};
    std::atomic<std::uint32_t> secondsDone_{0};
    std::exception_ptr failure_;
    bool closeWhenDone_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<class CoalescedCall> progressCall_;
    std::vector<Options::ObserverId> observers_;

    QLabel* properties_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* path_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* sampleFormat_ = nullptr;
    QSpinBox* speedBox_ = nullptr;
    QCheckBox* stopAtEnd_ = nullptr;
    QSpinBox* passes_ = nullptr;
    QSpinBox* fade_ = nullptr;
    QPushButton* set_ = nullptr;
    QPushButton* stop_ = nullptr;
    std::vector<QPushButton*> starts_;
};

} // namespace sx::ui
