#pragma once
// The software mixer: up to 64 voices resampled into the effect groups'
// buffers, summed into signed 32-bit PCM (mono, or stereo interleaved left
// then right; full scale -32768..32767 before the device clips).
//
// The player holds a Mixer and is its MixerClient: fill calls the client's
// onTick every time one tick's worth of frames has been produced. The device
// output (and the song recorder) pull sound with fill.
//
// Threads: fill runs on the device's thread and holds the audio lock while
// it mixes and calls onTick. Every voice operation is made either inside
// onTick or, from the main thread, under the same lock (audioLock()). fill
// allocates nothing and frees nothing (it runs in a platform RealtimeScope,
// which the tests' allocation guard watches); whatever it needs is prepared
// by start and by the level change outside the lock and swapped in.

#include "audio/audio_output.h"
#include "audio/effect_group_processor.h"
#include "audio/mix_routines.h"
#include "audio/mix_voice.h"
#include "audio/mixer_client.h"
#include "audio/voice_levels.h"
#include "audio/voice_watcher.h"
#include "audio/volume_table.h"

#include "platform/ranked_mutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace sx {

class EffectGroupSet;
class Instrument;
class SampleData;
class Song;

// What start takes from the options and the song.
struct MixerSettings {
    std::uint32_t mixingRate = 44100;   // "Playback: Frequency" (outputRateOfChoice)
    std::uint32_t voices = 4;           // the song's channels, 1..64
    bool stereo = false;                // the song's stereo flag
    std::uint32_t mixLevel = 100;       // the song's volume adjust, percent
    bool freePanning = false;           // the song's free-panning flag
    std::uint32_t bufferFrames = 32768; // "Playback: Buffer Size"
    bool useDevice = false;             // false when rendering or testing
    bool preciseVolume = true;          // "Playback: Full 16-bit Sample Volume"
    bool smoothing = false;             // "Playback: Smoothing"
    // "Playback: Interpolation": the windowed sinc takes over from the
    // routines (and smoothing) when chosen.
    Interpolation interpolation = Interpolation::Classic;
};

// The song timing that sets the tick length.
struct TickTiming {
    bool bpmMode = true;
    std::uint32_t tempo = 125;      // at least 1
    std::uint32_t linesPerBeat = 4; // at least 1 (BPM mode)
    static TickTiming of(const Song& song);
};

// The part of SampleData a voice plays from.
struct SampleView {
    const std::byte* left = nullptr;
    const std::byte* right = nullptr; // stereo only
    std::uint32_t length = 0;         // frames
    bool stereo = false;
    bool sixteenBit = false;
    static SampleView of(const SampleData& sample);
};

namespace playmode {
inline constexpr std::uint32_t Backwards = 1;
inline constexpr std::uint32_t Loop = 2;
inline constexpr std::uint32_t PingPong = 4;
} // namespace playmode

// The audio lock: re-entrant, first of the engine's locks after the device
// (platform/lock_rank.h).
using AudioLock = platform::RankedRecursiveLock;

class Mixer {
public:
    static constexpr int kMaxVoices = 64;
    static constexpr std::uint32_t kMaxPiece = 32766;
    static constexpr int kVolumes = 127;
    // The highest playback rate a voice takes: above the top note (about
    // 1.6 MHz) with room for slides; a step stays far below the routines'
    // limits even at 11025 Hz.
    static constexpr std::int64_t kMaxRate = (std::int64_t{1} << 22) - 1;

    // Calls `client` (none: ticks and a lost output do nothing).
    explicit Mixer(MixerClient* client = nullptr);
    // Deletes the output. A client whose onTick the output's thread may be
    // running must call stop() before it goes.
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // ---- Lifecycle --------------------------------------------------------
    // Makes the mixer active: clears the voices in use, builds the volume
    // tables and tick length, then starts the device output (useDevice) or
    // only prepares the group buffers for bufferFrames frames. Throws what
    // the device or the allocation throws; SX_Error_SoundDevice(NoDriver) when the
    // device is wanted and no output factory was installed.
    void start(const MixerSettings& settings, const TickTiming& timing, EffectGroupSet& groups);
    // Deletes the device output (which stops sound) and becomes inactive.
    void stop();
    // Read from any thread: start and stop change it under the audio lock.
    [[nodiscard]] bool active() const { return active_.load(std::memory_order_acquire); }
    void setOutputFactory(AudioOutputFactory factory) { outputFactory_ = std::move(factory); }
    [[nodiscard]] AudioOutput* output() const { return output_.get(); }

    // The group buffers for `frames` frames per fill (the device calls this
    // from its start with its buffer size); release frees them.
    void prepareEffectGroups(std::uint32_t frames);
    void releaseEffectGroups();

    [[nodiscard]] AudioLock& audioLock() { return lock_; }

    // ---- Output -----------------------------------------------------------
    // Fills `output` with the next output.size() / channels frames: mixes
    // the voices, calls onTick at each tick boundary and applies the
    // groups' filters, echoes and separation. A null output calls
    // onOutputGone. Allocates nothing; takes the audio lock.
    void fill(std::span<std::int32_t> output);
    // The offset of the tick being processed inside the current fill, in ms.
    [[nodiscard]] std::uint32_t tickOffsetMs() const;

    // ---- Voices (an index at or above the voice count is ignored) ---------
    // mode: playmode bits. Loops shorter than 3 frames do not loop.
    void startSample(int voice, const SampleView& sample, std::uint32_t offset,
                     std::uint32_t loopStart, std::uint32_t loopLength, std::uint32_t mode);
    // Plays frames start..start+length-1 forwards, looping them when asked.
    void startRange(int voice, const SampleView& sample, std::uint32_t start, std::uint32_t length,
                    bool loop);
    // Volume 0..127, pan -16..+16.
    void setVolumePan(int voice, int volume, int pan);
    // A rate outside 1..kMaxRate Hz stops the voice.
    void setFrequency(int voice, std::int64_t rate);
    // Silences the voice (the player's stopTrack also ends a MIDI note).
    void stopVoice(int voice);
    // Synthetic sounds: the waveform to loop from the next wrap on (at once
    // when armed).
    void setWaveform(int voice, const std::int8_t* waveform, std::uint32_t bytes);
    void armWaveformStart(int voice);
    void setPosition(int voice, std::int32_t frame);
    void movePosition(int voice, std::int32_t delta);
    void watchVoice(int voice, std::weak_ptr<VoiceWatcher> watcher, std::uint32_t parameter);
    void unwatchVoice();
    // Ends the watch and lets go of the watcher (the main thread; takes the
    // audio lock): the audio thread never holds its last reference.
    void clearWatch();
    // The voices' levels for meters: measured and published by fill only
    // while levels().wanted() is set (voice_levels.h).
    [[nodiscard]] VoiceLevels& levels() { return levels_; }
    [[nodiscard]] const VoiceLevels& levels() const { return levels_; }
    // Stops every voice that reads from [begin, begin + bytes). Call under
    // the audio lock before that memory is freed or replaced.
    void stopVoicesUsing(const void* begin, std::size_t bytes);

    // ---- Pitch ------------------------------------------------------------
    // Note index 0..126, finetune -8..+7 (PitchTable).
    [[nodiscard]] static std::uint32_t noteRate(int note, int finetune);
    // 1..127 a note at the instrument's finetune; 129 the instrument's rate;
    // 130/131/132 11025/22050/44100 Hz; anything else 0.
    [[nodiscard]] static std::uint32_t rateForNote(int code, const Instrument& instrument);

    // ---- Levels and timing ------------------------------------------------
    // The song's volume adjust or free panning changed while playing: new
    // volume tables are built outside the audio lock and swapped in under
    // it, every voice following at once; sound output goes on. Nothing
    // while inactive (start builds them).
    void setMixLevel(std::uint32_t level, bool freePanning);
    void setTickLength(const TickTiming& timing);

    // ---- State ------------------------------------------------------------
    [[nodiscard]] const MixVoice& voice(int index) const {
        return voices_[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] std::uint32_t voiceCount() const { return voiceCount_; }
    [[nodiscard]] std::uint32_t effectiveVoiceCount() const { return effectiveVoices_; }
    [[nodiscard]] std::uint32_t mixingRate() const { return mixingRate_; }
    [[nodiscard]] bool stereo() const { return stereo_; }
    [[nodiscard]] std::uint8_t shiftBase() const { return shiftBase_; }
    [[nodiscard]] std::uint32_t framesPerTick() const { return framesPerTick_; }
    [[nodiscard]] std::uint32_t tickFraction() const { return tickFraction_; }
    [[nodiscard]] std::uint32_t framesUntilTick() const { return framesUntilTick_; }
    [[nodiscard]] std::uint32_t tickOffset() const { return tickOffset_; }
    [[nodiscard]] const VolumeTable& volumeTable(int volume) const {
        return (*tables_)[static_cast<std::size_t>(volume - 1)];
    }
    // How often the volume tables were built (they are rebuilt only when
    // level, voice count, stereo or free panning change).
    [[nodiscard]] std::uint32_t tableBuilds() const { return tableBuilds_; }
    [[nodiscard]] int watchedVoice() const { return watchedVoice_; }
    // The player sets this when the song has ended: later fills skip mixing
    // and ticks, and only the groups' echoes go on.
    // Read from any thread (the recorder, the windows).
    void setFinished(bool finished) { finished_.store(finished, std::memory_order_release); }
    [[nodiscard]] bool finished() const { return finished_.load(std::memory_order_acquire); }
    [[nodiscard]] EffectGroupSet* effectGroups() const { return groups_; }

private:
    using VolumeTables = std::array<VolumeTable, kVolumes>;
    // The levels that go with a set of tables.
    struct Levels {
        std::uint32_t level = 0;
        std::uint32_t voices = 0;
        bool stereo = false;
        bool freePanning = false;
        bool operator==(const Levels&) const = default;
    };
    [[nodiscard]] Levels levelsFor(std::uint32_t level, bool freePanning) const;
    // New tables for `levels`, built without any lock; null when the ones in
    // use already fit.
    [[nodiscard]] std::unique_ptr<VolumeTables> tablesFor(const Levels& levels) const;
    // Under the audio lock: puts `tables` in use for `levels` and hands the
    // old ones back in it (to be freed after the lock); playing voices are
    // pointed at the new tables when asked.
    void installTables(std::unique_ptr<VolumeTables>& tables, const Levels& levels,
                       bool reselectVoices);
    [[nodiscard]] MixVoice* playable(int voice);
    void selectRoutine(MixVoice& voice);
    void mixSlice(std::int32_t* out, std::uint32_t frames, std::uint32_t framesBefore);
    void mixPiece(std::uint32_t frames);
    // `level` (none while no meters are wanted) is raised to the voice's
    // level over these frames.
    void mixVoice(MixVoice& voice, std::uint32_t frames, std::int32_t* out, std::uint32_t* level);
    void publishLevels();
    // The end of a pass; false when the voice stopped.
    bool wrap(MixVoice& voice);
    void postWatch();

    std::array<MixVoice, kMaxVoices> voices_{};
    std::uint32_t voiceCount_ = 0;
    std::uint32_t effectiveVoices_ = 1;
    std::uint32_t mixingRate_ = 44100;
    std::uint8_t shiftBase_ = 0;
    std::uint32_t framesUntilTick_ = 0;
    std::uint32_t tickAccumulator_ = 0;
    std::uint32_t framesPerTick_ = 0;
    std::uint32_t tickFraction_ = 0;
    std::unique_ptr<AudioOutput> output_;
    AudioOutputFactory outputFactory_;
    std::unique_ptr<VolumeTables> tables_;
    std::uint32_t tableBuilds_ = 0;
    bool tablesBuilt_ = false;
    Levels built_;
    std::uint32_t mixLevel_ = 100;
    std::uint32_t tickOffset_ = 0;
    std::weak_ptr<VoiceWatcher> watcher_;
    std::uint32_t watchParameter_ = 0;
    int watchedVoice_ = -1;
    bool preciseVolume_ = true;
    bool smoothing_ = false;
    Interpolation interpolation_ = Interpolation::Classic;
    bool stereo_ = false;
    std::atomic<bool> active_{false};
    std::atomic<bool> finished_{false};
    EffectGroupSet* groups_ = nullptr; // the song's, not ours
    EffectGroupProcessor processor_;
    std::array<std::int32_t*, kMaxVoices> cursors_{};
    VoiceLevels levels_;
    bool metering_ = false; // levels_.wanted() as this fill began
    std::array<std::uint32_t, kMaxVoices> fillLevels_{};
    MixerClient* client_;
    AudioLock lock_{platform::LockRank::Audio, "audio lock"};
};

} // namespace sx
