#pragma once
// The player: turns a song of the open module into voice operations on the
// mixer it holds. The mixer's fill calls the player's onTick (through
// MixerClient) once per player tick, so the player keeps time in output
// frames and runs on whichever thread fills (the device output's timer, or
// the song recorder's loop).
//
// Locks, always in this order (platform/lock_rank.h, checked in debug and
// sanitizer builds): the audio lock (re-entrant; fill holds it for the whole
// mix, so onTick runs inside it), the current song's SongPosition lock, the
// player's own play position, the live-note lock. Whatever takes two of them
// takes them in this order; the user-interface thread otherwise takes the
// live-note lock or a position lock alone, and never asks for the audio lock
// while it holds a position lock: what it wants stopped goes through the
// live-note queue (requestTrackStop).
//
// The audio thread never calls the listener: it marks notices
// (player_notices.h), which the main thread delivers with deliverNotices.
// The main thread tells the listener only after it has released the locks:
// a listener may stop the player, which deletes the device output.

#include "audio/mixer.h"
#include "player/background_notes.h"
#include "player/player_hooks.h"
#include "player/player_notices.h"
#include "player/player_plugins.h"
#include "player/song_repeat.h"
#include "player/track_state.h"

#include "model/engine_hooks.h"
#include "platform/named_mutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

namespace plugins {
class PluginRack;
struct RackProblem;
} // namespace plugins

class EventScheduler;
class Instrument;
class Module;
class Song;
struct PlayerEvent;
class Block;
class SampleData;
struct CommandCell;

// What a start of the player asks for. A null module stops the player.
struct PlayRequest {
    Module* module = nullptr;
    // Keep the position (and, when sound is on for the same module, the
    // tick, tracks and timing) instead of starting at the song's beginning
    // or the block's first line.
    bool continuePlaying = false;
    // Repeat the current block instead of walking the song.
    bool blockMode = false;
    // False starts sound output in live mode only (notes typed, no song).
    bool startPlaying = true;
    // Mix for a file: no device, no output mutex, no MIDI.
    bool render = false;
    // Renders only: note where the part of the song that repeats has been
    // played this many times (takeRepeatOffset); 0 does not look. What the
    // player plays does not change.
    std::uint32_t repeatPasses = 0;
    // Renders: the song ends at this tick (counted from the start, the one
    // repeatTick() named in an earlier pass), as if it stopped by itself,
    // so that what plugins still sound rings on after it.
    std::optional<std::uint64_t> endAtTick = std::nullopt;
    // Renders that only time the song: no plugin is made.
    bool withoutPlugins = false;
};

// The pending jump carried out after a line's notes have started.
enum class PendingJump : std::int32_t {
    None = 0,
    NextBlock = 1, // next block, from line `jump target`
    Line = 2,      // line `jump target` of the current block
    Position = 3,  // sequence position `jump target`
};

class Player : public EngineHooks, private MixerClient {
public:
    static constexpr int kTracks = 64;
    static constexpr int kLiveNotes = 8;
    static constexpr std::string_view kMutexName = "Sonorix_Player_Mutex";
    static constexpr std::string_view kBusyMessage =
        "Another instance of Sonorix has sound output active.\nPress Stop on it and try again.";

    // The player is the engine hooks of the modules it plays: it attaches
    // to the engine link of the open module (setCurrentModule) and of the
    // module it plays while it plays it, and detaches when it lets go of
    // them. Other modules' changes never reach it.
    Player();
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Wiring. Each may be left alone: defaults read built-in settings, tell
    // nobody and send no MIDI.
    void setSettingsReader(PlayerSettingsReader reader);
    // The listener hears of everything on the main thread: at once for what
    // the main thread does (play, stop), and through deliverNotices for what
    // the audio and timer threads noticed.
    void setListener(PlayerListener* listener) { listener_.store(listener); }
    // The main thread, from a timer (or a test after its fills): hands the
    // notices marked since the last call to the listener.
    void deliverNotices();
    [[nodiscard]] bool noticesPending() const { return notices_.pending(); }
    void setMidi(PlayerMidi* midi);
    // The sample editor's window while it is open: notes of the current
    // instrument and previews are watched. The window clears the watch
    // (an empty pointer) before it goes, so that the audio thread never
    // holds the last reference to it (and never frees it).
    void setSampleEditorWatch(std::weak_ptr<VoiceWatcher> watcher, std::uint32_t parameter);
    // The open module, used when a live note turns sound on.
    void setCurrentModule(Module* module);
    [[nodiscard]] Module* currentModule() const { return currentModule_; }

    // Transport. The four play commands ask for a song or a block, from the
    // start or continuing; the song recorder asks for a render (no device,
    // no output mutex). Throws SX_Error_Misc when another instance plays.
    void play(const PlayRequest& request);
    void stop();
    [[nodiscard]] bool isPlayingSong() const;
    [[nodiscard]] bool isPlayingBlock() const;
    [[nodiscard]] bool playing() const { return playing_.load(); }
    [[nodiscard]] bool soundActive() const { return mixer_.active(); }
    [[nodiscard]] bool endOfSong() const { return endOfSong_; }
    [[nodiscard]] bool mutexHeld() const { return outputMutex_.owned(); }
    // The last start was a render to a file (which sends no MIDI).
    [[nodiscard]] bool rendering() const { return render_; }

    // Live notes and previews, from the user-interface thread. Previewed
    // data of no module the player plays joins a link of the player's own
    // (engine_hooks.h): freeing it stops the preview.
    void queueLiveNote(std::uint8_t note, std::uint32_t track, std::uint32_t instrument);
    void ensureSound();
    void previewRange(std::uint32_t track, const SampleData* sample, std::uint32_t rate,
                      std::uint32_t start, std::uint32_t length, bool loop);
    // Sounds the line under the editor's cursor.
    void playLine(const Module& module, std::uint32_t block, std::int32_t line);

    // Copies the song's position into the play position (after sequence
    // edits and loads), dropping position markers not yet heard.
    void resyncPosition();
    // Switching a track off stops what it plays (through the live-note
    // queue, so any thread may call it holding any lock but the audio one).
    void setTrackEnabled(int track, bool on);
    [[nodiscard]] bool trackEnabled(int track) const;

    // Meters. Track t sounds on mixer voice t, when t is below the voices the
    // mixer plays (while silent: the current song's channels, what the next
    // start plays), and on the background voices that carry track t (the
    // meter counts them with it); a MIDI instrument's track leaves its voice
    // silent.
    static constexpr float kNoVoice = -1.0f;
    // Whether the mixer measures and publishes its voices' levels.
    void setMetersWanted(bool wanted) { mixer_.levels().setWanted(wanted); }
    [[nodiscard]] bool metersWanted() const { return mixer_.levels().wanted(); }
    // The main thread: each track's peak since the last call, 0..1 of full
    // scale; kNoVoice beyond the voices; 0 for a switched-off track.
    void takeTrackLevels(std::span<float> levels);

    // Scopes: what each track and the whole mix played a moment ago
    // (audio/scope_feed.h), written while a viewer holds a watch of them. A
    // switched-off track reads silent, as it is.
    [[nodiscard]] ScopeFeed& scopes() { return mixer_.scopes(); }
    [[nodiscard]] const ScopeFeed& scopes() const { return mixer_.scopes(); }

    // Around changes of the song's effect groups: sound output is released
    // by the outermost suspend and restored by the matching resume.
    void suspend();
    void resume();
    // Restarts the mixer with fresh settings, keeping position and tracks.
    void reopen();

    // Stops what sounds on a track (mixer voice or MIDI note) at once:
    // inside onTick, or with the audio lock.
    void stopTrack(int track);
    // The same from the main thread, at the next tick: queued with the live
    // notes, so the caller needs no audio lock.
    void requestTrackStop(int track);

    // The mixer the player drives. Voice operations on it are made inside
    // onTick or under the audio lock; start and stop belong to the player.
    [[nodiscard]] Mixer& mixer() { return mixer_; }
    [[nodiscard]] const Mixer& mixer() const { return mixer_; }
    // What the device output, the song recorder and the programs use of the
    // mixer, kept on the player because every caller holds a player.
    void fill(std::span<std::int32_t> output) { mixer_.fill(output); }
    [[nodiscard]] AudioLock& audioLock() { return mixer_.audioLock(); }
    [[nodiscard]] bool finished() const { return mixer_.finished(); }

    // EngineHooks.
    void lockAudio() override { audioLock().lock(); }
    void unlockAudio() override { audioLock().unlock(); }
    void stopVoicesUsing(const void* begin, std::size_t bytes) override;
    void currentSongChanged(Song& song) override;
    void mixSettingsChanged(Song& song) override;
    void gmModeChanged(Song& song, bool on) override;
    void midiRoutingChanged() override;
    void suspendOutput() override { suspend(); }
    void resumeOutput() override { resume(); }
    void pluginsChanged(Module& module) override;

    // Plugins. While sound is on, the plugins of the played song run in
    // the fill (plugins/plugin_rack.h): made when playing starts and when
    // the module's plugins change (pluginsChanged), off the audio thread.
    // A render makes them for an offline run (the worker's jobs finish
    // before the next block, so a song renders the same every time).
    static constexpr std::uint32_t kMaxPluginBlock = 8192;
    // The saved state of the running instance that plays these settings
    // (PluginSettings::instance), none when no instance does.
    [[nodiscard]] std::optional<std::string> pluginState(std::uint64_t instance) const;
    // The plugins of the played song that could not be made (not
    // installed, refused), each with its message.
    [[nodiscard]] std::vector<plugins::RackProblem> pluginProblems() const;

    // --- For the command handlers, the synthsound runtime and MIDI output.
    // All run inside onTick.
    [[nodiscard]] Module* module() const { return module_; }
    [[nodiscard]] Song* song() const;
    [[nodiscard]] TrackState& trackState(int track) {
        return tracks_[static_cast<std::size_t>(track)];
    }
    [[nodiscard]] const TrackState& trackState(int track) const {
        return tracks_[static_cast<std::size_t>(track)];
    }
    // The tick within the line: 0 on the tick that read the line.
    [[nodiscard]] std::int32_t tick() const { return tick_; }
    [[nodiscard]] std::int32_t lastLine() const { return lastLine_; }
    [[nodiscard]] std::int32_t lastBlock() const { return lastBlock_; }
    [[nodiscard]] std::uint32_t channelCount() const { return channelCount_; }
    [[nodiscard]] PlayerMidi& midi() { return *midi_; }
    void setPendingJump(PendingJump kind, std::int32_t target);
    std::int32_t& blockDelay() { return blockDelay_; }
    std::int32_t& loopStart() { return loopStart_; }
    std::int32_t& loopCount() { return loopCount_; }
    // The song's tempo or lines per beat changed: recompute the tick length.
    void tempoChanged();
    // Command 0FFE: end of song, playing cleared, the stop notification.
    void stopPlayingFromSong();
    // Where in the last fill the song ended (the tick that found the end),
    // once; the song recorder cuts its last block there.
    std::optional<std::uint32_t> takeEndOffset();
    // Where in the last fill the song came back to a line for one pass more
    // than PlayRequest::repeatPasses asked (the tick that was to read it),
    // once per play; only renders that asked look for it. Call it after
    // every fill: it counts the lines that fill read.
    std::optional<std::uint32_t> takeRepeatOffset();
    // The tick (counted from the start) that was to read the line where
    // the song came back, once takeRepeatOffset found it.
    [[nodiscard]] std::optional<std::uint64_t> repeatTick() const { return repeatTick_; }
    // Whether plugins of the played song run (their tails may outlast it).
    [[nodiscard]] bool pluginsRunning() const;
    // The position the player reads from (its own copy of the song's).
    [[nodiscard]] PositionSnapshot playPosition() const;
    // The device output's event queue while one plays (set by the output).
    void setEventScheduler(EventScheduler* scheduler);
    [[nodiscard]] EventScheduler* eventScheduler() const { return scheduler_.load(); }
    // A position marker came due: the listener hears of it.
    void positionMarkerHeard(const PositionSnapshot& position);
    // The device played stale sound (the output's timer thread): the
    // listener hears of it.
    void soundSkipped(std::uint32_t skips);
    // A warning for a message box (a synthsound program error), from the
    // tick: posted by the main thread. `text` is a constant.
    void warn(const std::string_view* text) { notices_.warning(text); }
    static PlayerEvent encodePosition(const PositionSnapshot& position);
    static PositionSnapshot decodePosition(const PlayerEvent& event);
    // The synthsound runtime's error marker: 0 none reported since the last
    // stop, 2 a synth error, 3 a hybrid error.
    std::uint8_t& synthErrorMarker() { return synthError_; }

    void loadInstrumentDefaults(TrackState& state, std::uint32_t instrument) const;
    // Plugin instruments: a note (0..127) to the slot's plugin on the
    // track, the track's sounding note off, and the mix of its sound.
    void pluginNoteOn(int track, TrackState& state, int note, std::uint32_t instrument);
    void pluginNoteOff(TrackState& state);
    void updatePluginVoice(int track, const TrackState& state);
    void triggerNote(int track, int note, std::uint32_t instrument);
    // Restarts the line note (delays and retriggers).
    void retriggerNote(int track);
    // Restarts the sounding note where it is (command 2D), with or without
    // a note on the line.
    void restartNote(int track);
    // Releases the sounding note as a note-off does.
    void releaseTrack(int track);
    void updateVoice(int track);
    // The voices of tracks past the block's width whose notes carry
    // envelopes (player_tick.cpp).
    void updateTracksPastTheBlock(const Song& current, int blockTracks);

    // --- Background notes (player_background.cpp) and what the trackers'
    // commands change beyond a track.
    // Command 41's past-note actions on the track's background notes.
    void actOnPastNotes(int track, std::uint8_t action);
    // Stops the track's background notes.
    void stopBackgroundNotes(int track);
    [[nodiscard]] const BackgroundNotes& backgroundNotes() const { return *background_; }
    // The song's master volume as commands 28 and 2A set it, in half steps
    // (0..128); -1 while they have not (the song's own).
    std::int16_t& masterVolumeOverride() { return masterVolume_; }
    // What the last voice update of a track handed to the mixer.
    struct VoiceOutput {
        std::int64_t rate = 0;
        int volume = 0;
        int pan = 0;
    };
    [[nodiscard]] const VoiceOutput& voiceOutput(int track) const {
        return voiceOutputs_[static_cast<std::size_t>(track)];
    }

protected:
    // MixerClient: the player's tick, and the output losing its buffer.
    void onTick() override;
    void onOutputGone() override;

private:
    void takeLiveNotes();
    // A new note starts on the track: the sounding one goes to the
    // background by its new-note action, and the track's background notes
    // that duplicate the new one get the new instrument's duplicate action.
    void replaceNote(int track, TrackState& state, const Instrument& record,
                     std::uint32_t instrument, int note);
    void updateBackground();
    // Volume 0..127 of a note on `track` with its envelopes' volume, through
    // the track's and the song's volume.
    [[nodiscard]] int noteLevel(int track, const TrackState& state, int volume,
                                std::int64_t envelope) const;
    // Sets (or clears) a voice's note filter for this tick.
    void applyNoteFilter(int voice, std::uint8_t cutoff, std::uint8_t resonance,
                         const EnvelopeTick& envelope);
    void takeTrackStops(std::uint64_t tracks);
    void takePreview();
    void readLine(const Block& block, std::int32_t line);
    void advancePosition();
    void holdLookAhead(const Block& block);
    void holdAndDecay(int track, TrackState& state);
    void runEveryTickCommands(const Block& block);
    void notify(PlayState state);
    // Watches the track's voice when it plays the sample editor's sound.
    void updateWatch(int track, bool editorsSound);
    void markEnd();
    // Counts the line about to be read (renders that look for the repeat).
    void countLineForRepeat();
    void sendPositionMarker();
    [[nodiscard]] PlayState currentPlayState() const;
    void resetTracks();
    // Reads the output rate, buffer size, volume mode and smoothing from the
    // settings (the options by default) and returns all of them.
    PlayerSettings readOutputSettings();
    void startMixer(bool render);
    void releaseEffectGroups();
    [[nodiscard]] const Block* blockAt(std::uint32_t block) const;
    // Makes the played song's plugins (reusing running instances) and
    // swaps them in.
    void makePlugins(bool render);
    void installRack(std::unique_ptr<plugins::PluginRack> next);
    void releasePluginNotes();
    void updateTransport();
    // Attaches to the module's link in one of the two places, detaching
    // from a link neither place holds any more.
    void linkTo(std::shared_ptr<EngineLink>& place, Module* module);

    std::array<TrackState, kTracks> tracks_{};
    // One per background voice of the mixer, by its index in the pool.
    std::unique_ptr<BackgroundNotes> background_ = std::make_unique<BackgroundNotes>();
    std::int16_t masterVolume_ = -1;
    std::array<VoiceOutput, kTracks> voiceOutputs_{};
    Module* module_ = nullptr;
    std::int32_t tick_ = 0;
    std::int32_t blockDelay_ = 0;
    std::uint32_t channelCount_ = 0;
    std::int32_t lastLine_ = 0;
    std::int32_t jumpTarget_ = 0;
    std::int32_t lastBlock_ = 0;
    PendingJump pendingJump_ = PendingJump::None;
    std::int32_t loopStart_ = 0;
    std::int32_t loopCount_ = 0;
    std::atomic<bool> playing_{false};
    std::unique_ptr<Song> idleSong_; // the play position's song while stopped
    std::unique_ptr<SongPosition> playPosition_;
    mutable platform::RankedLock liveLock_{platform::LockRank::LiveNotes, "live notes"};
    std::array<LiveNote, kLiveNotes> liveNotes_{};
    std::int32_t liveNoteCount_ = 0;
    std::uint64_t trackStops_ = 0; // tracks to stop at the next tick (live lock)
    // Switched by the main thread, read by the tick.
    std::array<std::atomic<bool>, kTracks> trackEnabled_{};
    PreviewRequest preview_;
    std::atomic<bool> previewPending_{false};
    bool endOfSong_ = false;
    platform::NamedMutex outputMutex_{kMutexName};
    std::int32_t suspendCount_ = 0;
    bool suspendedOutput_ = false;
    bool sendClock_ = false;
    bool sendStartStop_ = false;
    bool startPending_ = false;
    std::uint32_t outputRate_ = 44100;
    std::uint32_t bufferSize_ = 32768;
    bool render_ = false;
    bool preciseVolume_ = true;
    bool smoothing_ = false;
    std::uint32_t interpolation_ = 0;
    std::uint8_t synthError_ = 0;
    std::optional<std::uint32_t> endOffset_;
    std::unique_ptr<SongRepeat> repeat_; // renders that look for the repeat
    bool repeatFound_ = false;
    std::optional<std::uint32_t> repeatOffset_;
    // The lines read during a fill, counted by takeRepeatOffset after it.
    struct RepeatMark {
        LineState state;
        std::uint32_t offset = 0; // the reading tick's frame in the fill
        std::uint64_t tick = 0;   // the reading tick
    };
    std::optional<std::uint64_t> repeatTick_;
    std::uint64_t ticksPlayed_ = 0;
    std::optional<std::uint64_t> endAtTick_;
    bool withoutPlugins_ = false;
    static constexpr std::size_t kRepeatMarks = 16384;
    std::vector<RepeatMark> repeatMarks_;
    std::atomic<EventScheduler*> scheduler_{nullptr};

    PlayerSettingsReader settings_;
    std::atomic<PlayerListener*> listener_{nullptr};
    PlayerNotices notices_;
    SilentPlayerMidi silentMidi_;
    PlayerMidi* midi_ = &silentMidi_;
    Module* currentModule_ = nullptr;
    // The song asked for soft clipping when the output was opened.
    bool softClipStarted_ = false;
    std::weak_ptr<VoiceWatcher> sampleEditor_;
    std::uint32_t sampleEditorParameter_ = 0;
    // The engine links the player is attached to: the open module's and
    // the played module's (the same link when they are the same module).
    std::shared_ptr<EngineLink> currentLink_;
    std::shared_ptr<EngineLink> playingLink_;
    // Always attached: the link of previewed sound that belongs to no
    // module the player plays (the sample editor's copy buffer).
    std::shared_ptr<EngineLink> ownLink_ = std::make_shared<EngineLink>();
    std::unique_ptr<plugins::PluginRack> rack_;
    PluginInstrumentMidi pluginMidi_{*this};
    double transportFrames_ = 0;
    // Last, so that it goes first: its output's thread calls onTick.
    Mixer mixer_{this};
};

} // namespace sx
