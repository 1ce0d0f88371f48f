/*
 * Declares a voice mixer whose voices are set by calls such as startSample, setFrequency and
 * setVolumePan, and whose fill writes 32-bit samples into a caller's span. start reads
 * MixerSettings for rate, voice count and stereo, TickTiming for the tick length and an
 * effect-group set; the device side is an AudioOutput that the optional factory builds. Voice
 * state sits in a fixed array of kMaxVoices entries, of which the first voiceCount_ are
 * addressable. The protected virtual onTick and onOutputGone hooks let a subclass react to ticks
 * and to the output going. One re-entrant audio lock guards all of this: either the caller's or
 * the mixer's own.
 */
#pragma once
// TEMPORARY: a small mixer with the interface of src/audio's Mixer, used
// until that mixer arrives on this branch. It keeps the tick timing exact
// (frames per tick and the 16-bit fraction) but mixes plainly (nearest
// sample, no effect groups).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace sx {

class EffectGroupSet;
class Instrument;
class Mixer;
class SampleData;
class Song;

// The device side: a subclass reports its rate and is started with a buffer size in frames and the
// effect groups; the factory below receives the mixer, the stereo flag and the rate to build one.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    [[nodiscard]] virtual std::uint32_t rate() const = 0;
    virtual void start(std::uint32_t bufferFrames, EffectGroupSet& groups) = 0;
};
using AudioOutputFactory =
    std::function<std::unique_ptr<AudioOutput>(Mixer& mixer, bool stereo, std::uint32_t rate)>;

// What start reads; the defaults give a 44100 Hz mono mix of 4 voices with a 32768-frame buffer.
struct MixerSettings {
    std::uint32_t mixingRate = 44100;
    std::uint32_t voices = 4;
    bool stereo = false;
    std::uint32_t mixLevel = 100;
    bool freePanning = false;
    std::uint32_t bufferFrames = 32768;
    bool useDevice = false;
    bool preciseVolume = true;
    bool smoothing = false;
};

struct TickTiming {
    bool bpmMode = true;
    std::uint32_t tempo = 125;
    std::uint32_t linesPerBeat = 4;
    static TickTiming of(const Song& song);
};

// A view that does not own its data: left and right are raw pointers, so the bytes must outlive
// any voice that plays them.
struct SampleView {
    const std::byte* left = nullptr;
    const std::byte* right = nullptr;
    std::uint32_t length = 0;
    bool stereo = false;
    bool sixteenBit = false;
    static SampleView of(const SampleData& sample);
};

namespace playmode {
// Bit flags for startSample's mode that combine with |, so Loop | PingPong is 6.
inline constexpr std::uint32_t Backwards = 1;
inline constexpr std::uint32_t Loop = 2;
inline constexpr std::uint32_t PingPong = 4;
} // namespace playmode

class Mixer {
public:
    static constexpr int kMaxVoices = 64;

    // With no lock given, lock_ points at ownLock_, so audioLock always has a mutex to return; a
    // lock passed in must outlive the mixer.
    explicit Mixer(std::recursive_mutex* audioLock = nullptr)
        : lock_(audioLock != nullptr ? audioLock : &ownLock_) {}
    virtual ~Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    void start(const MixerSettings& settings, const TickTiming& timing, EffectGroupSet& groups);
    void stop();
    [[nodiscard]] bool active() const { return active_; }
    void setOutputFactory(AudioOutputFactory factory) { outputFactory_ = std::move(factory); }
    [[nodiscard]] AudioOutput* output() const { return output_.get(); }
    void prepareEffectGroups(std::uint32_t) {}
    void releaseEffectGroups() {}
    [[nodiscard]] std::recursive_mutex& audioLock() { return *lock_; }

    void fill(std::span<std::int32_t> output);
    // Converts tickOffset_ from frames to milliseconds at the mixing rate, and gives 0 while the
    // rate is 0: 22050 frames at 44100 Hz give 500 ms.
    [[nodiscard]] std::uint32_t tickOffsetMs() const {
        return mixingRate_ == 0 ? 0 : tickOffset_ * 1000 / mixingRate_;
    }

    void startSample(int voice, const SampleView& sample, std::uint32_t offset,
                     std::uint32_t loopStart, std::uint32_t loopLength, std::uint32_t mode);
    void startRange(int voice, const SampleView& sample, std::uint32_t start, std::uint32_t length,
                    bool loop);
    void setVolumePan(int voice, int volume, int pan);
    void setFrequency(int voice, std::int64_t rate);
    // Virtual so that a subclass can extend a stop; the base only halts the voice.
    virtual void stopVoice(int voice) { haltVoice(voice); }
    void setWaveform(int voice, const std::int8_t* waveform, std::uint32_t bytes);
    void armWaveformStart(int voice);
    void setPosition(int voice, std::int32_t frame);
    void movePosition(int voice, std::int32_t delta);
    void stopVoicesUsing(const void* begin, std::size_t bytes);

    [[nodiscard]] static std::uint16_t noteRate(int note, int finetune);
    [[nodiscard]] static std::uint32_t rateForNote(int code, const Instrument& instrument);

    // Accepted and ignored here: the level set at start stays.
    void setMixLevel(std::uint32_t, bool) {}
    void setTickLength(const TickTiming& timing);

    [[nodiscard]] std::uint32_t voiceCount() const { return voiceCount_; }
    [[nodiscard]] std::uint32_t mixingRate() const { return mixingRate_; }
    [[nodiscard]] bool stereo() const { return stereo_; }
    [[nodiscard]] std::uint32_t framesPerTick() const { return framesPerTick_; }
    [[nodiscard]] std::uint32_t tickFraction() const { return tickFraction_; }
    [[nodiscard]] std::uint32_t tickOffset() const { return tickOffset_; }
    void setFinished(bool finished) { finished_ = finished; }
    [[nodiscard]] bool finished() const { return finished_; }
    [[nodiscard]] EffectGroupSet* effectGroups() const { return groups_; }

protected:
    virtual void onTick() {}
    virtual void onOutputGone() {}
    void haltVoice(int voice);

private:
    // Position and step share the 16.16 format, so a step of 0x18000 moves 1.5 sample frames for
    // each output frame.
    struct Voice {
        SampleView view;
        std::int64_t position = 0; // 16.16
        std::int64_t step = 0;     // 16.16
        std::int64_t bound = 0;
        std::int64_t loopStart = 0;
        bool looping = false;
        bool stopped = true;
        bool armed = false;
        int volume = 0;
        int pan = 0;
    };
    // Checks against voiceCount_ rather than kMaxVoices, so voices beyond the count given at start
    // are refused.
    [[nodiscard]] bool valid(int voice) const {
        return voice >= 0 && voice < static_cast<int>(voiceCount_);
    }
    void mix(std::int32_t* out, std::uint32_t frames);

    std::array<Voice, kMaxVoices> voices_{};
    std::uint32_t voiceCount_ = 0;
    std::uint32_t mixingRate_ = 44100;
    bool stereo_ = false;
    bool active_ = false;
    bool finished_ = false;
    std::uint32_t framesUntilTick_ = 0;
    std::uint32_t accumulator_ = 0;
    std::uint32_t framesPerTick_ = 0;
    // The 16-bit fractional part of a tick's length in frames, beside the whole frames in
    // framesPerTick_.
    std::uint32_t tickFraction_ = 0;
    std::uint32_t tickOffset_ = 0;
    EffectGroupSet* groups_ = nullptr;
    // Owned here; output() hands out a raw pointer that is valid only while this holds the output.
    std::unique_ptr<AudioOutput> output_;
    AudioOutputFactory outputFactory_;
    std::recursive_mutex ownLock_;
    // Never null: the constructor sets it to the caller's lock or to ownLock_.
    std::recursive_mutex* lock_;
};

} // namespace sx
