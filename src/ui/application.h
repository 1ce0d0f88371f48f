#pragma once
// The application object: owns what lives for the whole run (the player,
// MIDI output, the module and its edit layer, the playback follower) and
// connects the engine's notifications, which may come from any thread, to
// the main thread, where windows hear of them through its signals. One per
// run; the main window works on it.

#include "edit/module_editor.h"
#include "tracker_editing/playback_follow.h"
#include "tracker_editing/range_basics.h"
#include "model/change_notifier.h"
#include "player/player.h"
#include "player/player_hooks.h"
#include "ui/ui_thread.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
    [[nodiscard]] Module& module() { return editor_.module(); }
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

    // ChangeObserver: changes on the main thread arrive at once; posted ones
    // are queued and delivered in order by one queued call.
    void changed(const ChangeEvent& change) override;
    void posted(const ChangeEvent& change) override;
    // PlayerListener (the audio thread): positions are coalesced so that
    // only the newest heard position is applied.
    void playStateChanged(PlayState state) override;
    void stopRequested() override;
    void positionHeard(const PositionSnapshot& position) override;
    // The status bar says so (coalesced: a burst of skips is one notice).
    void soundSkipped(std::uint32_t skips) override;

signals:
    // Every change of the module, on the main thread, after `onChange`:
    // windows connect to it to follow the module (the connection ends with
    // the window).
    void moduleChanged(const ChangeEvent& change);
    // The player started or stopped playing the song or a block.
    void playingChanged(PlayState state);

private:
    void deliverPosted();
    void applyHeardPosition();
    void showSkips();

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

    // Queued calls check it, so none runs after the application is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::mutex postedLock_;
    std::vector<ChangeEvent> postedChanges_;
    CoalescedCall postedCall_{[this] { deliverPosted(); }};
    std::mutex heardLock_;
    std::optional<PositionSnapshot> heard_;
    CoalescedCall heardCall_{[this] { applyHeardPosition(); }};
    std::atomic<std::uint32_t> skips_{0};
    CoalescedCall skipCall_{[this] { showSkips(); }};
};

} // namespace sx::ui
