#pragma once
// TEMPORARY: a small mixer with the interface the player drives, used until
// the real mixer of src/audio arrives on this branch. It keeps the tick
// timing exact (frames per tick and the 16-bit fraction) but mixes plainly
// (nearest sample, no effect groups).

#include <array>
#include <cstddef>
#include <cstdint>

namespace sx {

class Instrument;
class Song;
class EffectGroupSet;
class EventScheduler;

struct SampleView {
    const std::byte* left = nullptr;
    const std::byte* right = nullptr;
    std::uint32_t length = 0;
    bool stereo = false;
    bool sixteenBit = false;
};

namespace startmode {
inline constexpr std::uint32_t Backwards = 1;
inline constexpr std::uint32_t Loop = 2;
inline constexpr std::uint32_t PingPong = 4;
} // namespace startmode

struct MixerStart {
    std::uint32_t rate = 44100;
    std::uint32_t voices = 4;
    bool stereo = false;
    std::uint32_t mixLevel = 100;
    bool freePanning = false;
    std::uint32_t bufferFrames = 32768;
    const Song* song = nullptr;
    bool useDevice = false;
    EffectGroupSet* groups = nullptr;
};

class Mixer {
public:
    static constexpr int kVoices = 64;
    Mixer() = default;
    virtual ~Mixer() = default;

    void start(const MixerStart& settings);
    void stop();
    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] bool finished() const { return finished_; }
    void setFinished() { finished_ = true; }
    [[nodiscard]] std::uint32_t mixingRate() const { return rate_; }
    [[nodiscard]] bool stereo() const { return stereo_; }
    [[nodiscard]] EventScheduler* scheduler() const { return nullptr; }

    void startSample(int voice, const SampleView& view, std::uint32_t offset,
                     std::uint32_t loopStart, std::uint32_t loopLength, std::uint32_t mode);
    void startRange(int voice, const SampleView& view, std::uint32_t start, std::uint32_t length,
                    bool loop);
    void setVolumePan(int voice, int volume, int pan);
    void setFrequency(int voice, std::int64_t hz);
    virtual void stopVoice(int voice) { stopVoiceNow(voice); }
    void setWaveform(int voice, const std::int8_t* data, std::uint32_t bytes);
    void armWaveformStart(int voice);
    void setPosition(int voice, std::uint32_t frame);
    void movePosition(int voice, std::int32_t delta);
    void stopVoicesUsing(const void* begin, std::size_t bytes);
    [[nodiscard]] bool voicePlaying(int voice) const;

    [[nodiscard]] std::uint16_t noteRate(int note, int finetune) const;
    [[nodiscard]] std::uint32_t rateForNote(int code, const Instrument& instrument) const;
    void setTickLength(const Song& song);
    [[nodiscard]] std::uint32_t framesPerTick() const { return framesPerTick_; }
    [[nodiscard]] std::uint32_t tickFraction() const { return tickFraction_; }

    void fill(std::int32_t* out, std::size_t bytes);
    [[nodiscard]] std::uint32_t tickOffsetFrames() const { return tickOffset_; }
    [[nodiscard]] std::uint32_t tickOffsetMs() const {
        return rate_ == 0 ? 0 : tickOffset_ * 1000 / rate_;
    }

protected:
    virtual void onTick() {}
    virtual void onOutputGone() {}
    void stopVoiceNow(int voice);

private:
    struct Voice {
        SampleView view;
        const std::int8_t* wave = nullptr;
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
    [[nodiscard]] bool valid(int voice) const {
        return voice >= 0 && voice < static_cast<int>(voices_);
    }
    void mix(std::int32_t* out, std::uint32_t frames);

    std::array<Voice, kVoices> voice_{};
    std::uint32_t voices_ = 0;
    std::uint32_t rate_ = 44100;
    bool stereo_ = false;
    bool active_ = false;
    bool finished_ = false;
    std::uint32_t framesUntilTick_ = 0;
    std::uint32_t accumulator_ = 0;
    std::uint32_t framesPerTick_ = 0;
    std::uint32_t tickFraction_ = 0;
    std::uint32_t tickOffset_ = 0;
};

} // namespace sx
