#pragma once
// The application object: owns what lives for the whole run (the player,
// MIDI output, the module and its edit layer, the playback follower) and
// brings the engine's notifications to the windows through its signals.
// What the audio and timer threads notice they only mark (atomics that never
// wait or allocate); a timer of this object takes the marks on the main
// thread. One per run; the main window works on it.

#include "edit/module_editor.h"
#include "model/change_notifier.h"
#include "player/player.h"
#include "player/player_hooks.h"
#include "tracker_editing/playback_follow.h"
#include "tracker_editing/range_basics.h"
#include "ui/ui_thread.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTimer;

namespace sx {
class MidiOutput;
class PlayerMidiOutput;
} // namespace sx

namespace sx::ui {

class MidiInputLink;

class SonorixApp final : public QObject, public ChangeObserver, public PlayerListener {
    Q_OBJECT
public:
    SonorixApp();
    // Stops the player and closes sound and MIDI output.
    ~SonorixApp() override;
    SonorixApp(const SonorixApp&) = delete;
    SonorixApp& operator=(const SonorixApp&) = delete;

    [[nodiscard]] ModuleEditor& editor() { return editor_; }
    // The program's module, to read: its content changes through
    // editor().perform only.
    [[nodiscard]] const Module& module() const { return editor_.module(); }
    // The module itself, for what is no edit: the player plays it, and the
    // windows choose what is current in it (the cursor's song position, the
    // current instrument, song and MIDI message).
    [[nodiscard]] Module& liveModule() { return editor_.liveModule(); }
    [[nodiscard]] Player& player() { return player_; }
    [[nodiscard]] MidiOutput& midi() { return *midi_; }
    // The MIDI input port the options choose; notes reach its listeners.
    [[nodiscard]] MidiInputLink& midiInput() { return *midiInput_; }
    [[nodiscard]] PlaybackFollower& follower() { return follower_; }
    [[nodiscard]] SoundStartReporter& soundStarts() { return soundStarts_; }
    // The block, track and selection clipboards: one per run.
    [[nodiscard]] RangeClipboards& clipboards() { return clipboards_; }

    // The file the module was read from or last saved to (empty for a new
    // module), and whether Save may write it again as it is.
    [[nodiscard]] const std::string& modulePath() const { return modulePath_; }
    [[nodiscard]] bool saveInPlace() const;
    void setModulePath(std::string path) { modulePath_ = std::move(path); }

    // Puts a new or loaded module in place: stops the player, hands the
    // module to the player and MIDI output, clears the history. Refused
    // (SX_Error_Misc) while a recording reads the module.
    void replaceModule(std::unique_ptr<Module> next, std::string path);

    // A recording (Record Song As Sample) reads the module on a thread of
    // its own: nothing may replace or free the module meanwhile.
    [[nodiscard]] bool recording() const { return recording_; }
    void setRecording(bool on) { recording_ = on; }
    static constexpr std::string_view kRecordingRefusal =
        "A song is being recorded. Stop the recording first.";

    // Starts playing (song or block, from the start or the position); a
    // failing start shows one box, then status text until one succeeds.
    void play(bool blockMode, bool continuePlaying);
    void stop();
    // The program was activated or deactivated.
    void setInactive(bool inactive, bool freezeScrolling);

    // The main window's own handling of every change (title, status bar,
    // the commands' states), before the windows hear of it.
    std::function<void(const ChangeEvent&)> onChange;

    // ChangeObserver: changes on the main thread arrive at once; those made
    // by other threads are taken by the notice timer.
    void changed(const ChangeEvent& change) override;
    // PlayerListener, on the main thread: at once for the main thread's own
    // starts and stops, from the notice timer for what the audio and timer
    // threads noticed (only the newest heard position comes).
    void playStateChanged(PlayState state) override;
    void stopRequested() override;
    void positionHeard(const PositionSnapshot& position) override;
    // The status bar says so.
    void soundSkipped(std::uint32_t skips) override;
    // Takes what other threads marked: posted model changes, the player's
    // notices. The notice timer calls it (every kNoticeMs); tests may too.
    void takeNotices();
    static constexpr int kNoticeMs = 20;

signals:
    // Every change of the module, on the main thread, after `onChange`:
    // windows connect to it to follow the module (the connection ends with
    // the window).
    void moduleChanged(const ChangeEvent& change);
    // The player started or stopped playing the song or a block.
    void playingChanged(PlayState state);

private:
    Player player_;
    std::unique_ptr<MidiOutput> midi_;
    std::unique_ptr<PlayerMidiOutput> playerMidi_;
    std::unique_ptr<MidiInputLink> midiInput_;
    ModuleEditor editor_;
    PlaybackFollower follower_;
    SoundStartReporter soundStarts_;
    RangeClipboards clipboards_;
    std::string modulePath_;
    bool recording_ = false;
    ChangeObserver* previousObserver_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
};

} // namespace sx::ui
