/*
 * Implements output on SDL: each play buffer opens its own SDL device, whose callback copies bytes
 * out of the buffer's memory from the play cursor and advances it. Program threads write through
 * lock and unlock and read the cursor through currentPosition. Atomics carry the cursor, the play
 * state and a publish counter between those threads and SDL's audio thread. A secondary buffer
 * opens its device when it is made; a primary opens one only when setFormat runs while the program
 * writes primaries. The system starts SDL's audio subsystem lazily and lists the default device
 * followed by named ones.
 */
#include "platform/audio/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sx::platform::audio {

namespace {

// One callback's worth of frames: a few milliseconds at any of our rates.
Uint16 periodFrames(std::uint32_t rate) {
    // For example 48000 Hz falls in the 44100 band and gets 256 frames, about 5.3 ms.
    if (rate >= 88200) return 512;
    if (rate >= 44100) return 256;
    if (rate >= 22050) return 128;
    return 64;
}

// How many device periods the primary buffer holds (its size is ours to choose).
constexpr std::uint32_t kPrimaryPeriods = 16;

class SdlBuffer final : public PlayBuffer {
public:
    SdlBuffer(std::string deviceName, bool primary, bool writePrimary)
        : deviceName_(std::move(deviceName)), primary_(primary), writePrimary_(writePrimary) {}
    ~SdlBuffer() override { close(); }

    // Opens the device for a secondary buffer of `bytes` bytes.
    std::int32_t openWith(const PcmFormat& format, std::uint32_t bytes) {
        format_ = format;
        // format_ is set first because the silence byte depends on its sample depth.
        memory_.assign(bytes, silenceByte());
        return open();
    }

    std::int32_t setFormat(const PcmFormat& format) override {
        if (!primary_) return result::InvalidCall;
        if (!format.valid()) return result::BadFormat;
        format_ = format;
        // The primary buffer only plays when the program writes it itself;
        // otherwise the format is the hardware's, which SDL handles for us.
        if (!writePrimary_) return result::Ok;
        close();
        const std::int32_t code = open();
        if (code != result::Ok) return code;
        // The buffer holds sixteen device periods: a period of 1024 bytes gives 16384 bytes.
        memory_.assign(static_cast<std::size_t>(period_) * kPrimaryPeriods, silenceByte());
        return result::Ok;
    }

    std::uint32_t size() const override { return static_cast<std::uint32_t>(memory_.size()); }

    std::int32_t currentPosition(std::uint32_t& play, std::uint32_t& write) override {
        if (device_ == 0 || memory_.empty()) return result::InvalidCall;
        if (lost()) return result::BufferLost; // the callback stopped with the device
        play = playCursor_.load(std::memory_order_acquire);
        // Example: size 16384, play 16000 and period 1024 give (16000 + 1024) % 16384 = 640.
        write = (play + period_) % size();
        return result::Ok;
    }

    std::int32_t lock(std::uint32_t offset, std::uint32_t bytes, LockedRange& range) override {
        const std::uint32_t total = size();
        // An offset outside the buffer, an empty request or one longer than the whole buffer is
        // refused.
        if (offset >= total || bytes == 0 || bytes > total) return result::InvalidParam;
        if (lost()) return result::BufferLost;
        range = {};
        range.part1 = memory_.data() + offset;
        range.offset1 = offset;
        range.bytes1 = std::min(bytes, total - offset);
        // A range running past the end wraps: offset 16000 for 1024 bytes of a 16384-byte buffer
        // gives 384 bytes there and 640 from the start.
        if (range.bytes1 < bytes) {
            range.part2 = memory_.data();
            range.bytes2 = bytes - range.bytes1;
        }
        return result::Ok;
    }

    std::int32_t unlock(const LockedRange&) override {
        // Publishes the bytes just written to the device's thread.
        published_.fetch_add(1, std::memory_order_release);
        return result::Ok;
    }

    std::int32_t play() override {
        if (device_ == 0) return result::InvalidCall;
        if (lost()) return result::BufferLost;
        // playing_ is set before unpausing, so the first callback already copies from the buffer
        // instead of writing silence.
        playing_.store(true, std::memory_order_release);
        SDL_PauseAudioDevice(device_, 0);
        return result::Ok;
    }

    std::int32_t stop() override {
        playing_.store(false, std::memory_order_release);
        if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
        return result::Ok;
    }

    std::int32_t restore() override {
        if (!lost()) return result::Ok;
        // The play state is kept across the reopen so that a buffer that was playing resumes.
        const bool wasPlaying = playing_.load();
        close();
        const std::int32_t code = open();
        // A failed reopen is still reported as lost, so the caller can try again later.
        if (code != result::Ok) return result::BufferLost;
        if (wasPlaying) SDL_PauseAudioDevice(device_, 0);
        return result::Ok;
    }

private:
    // Silence is the midpoint: 0x80 for unsigned 8-bit samples, 0 for signed 16-bit.
    std::uint8_t silenceByte() const { return format_.bitsPerSample == 8 ? 0x80 : 0; }

    // SDL marks a device that went away (unplugged, taken) as stopped.
    bool lost() const {
        // Only an open device can be lost; with no device this is false.
        return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    }

    std::int32_t open() {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format_.rate);
        // Any depth other than 16 is opened as unsigned 8-bit.
        want.format = format_.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
        want.channels = static_cast<Uint8>(format_.channels);
        want.samples = periodFrames(format_.rate);
        want.callback = &SdlBuffer::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts our format to the hardware's.
        device_ = SDL_OpenAudioDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), 0, &want,
                                      &have, 0);
        // An empty name opens SDL's default device. Any open failure is reported as the device
        // being taken.
        if (device_ == 0) return result::Allocated;
        // have.size is the callback's byte count. If SDL leaves it at 0, it is worked out instead:
        // 256 frames of 4 bytes give 1024.
        period_ = have.size != 0 ? have.size : want.samples * format_.blockAlign();
        // A reopen while playing resumes at once; otherwise a new device stays paused.
        if (playing_.load()) SDL_PauseAudioDevice(device_, 0);
        return result::Ok;
    }

    void close() {
        if (device_ != 0) SDL_CloseAudioDevice(device_); // waits for the callback
        device_ = 0;
    }

    static void SDLCALL callback(void* userdata, Uint8* stream, int len) {
        // userdata is the buffer itself, set in open. close waits out the callback before the
        // object can go.
        static_cast<SdlBuffer*>(userdata)->take(stream, static_cast<std::uint32_t>(len));
    }

    void take(std::uint8_t* stream, std::uint32_t len) {
        const std::uint32_t total = size();
        // Before play, or while a primary still has no memory, the device gets silence.
        if (!playing_.load(std::memory_order_acquire) || total == 0) {
            std::memset(stream, silenceByte(), len);
            return;
        }
        // This acquire load only orders the copy after the writer's last unlock; its value is not
        // used.
        published_.load(std::memory_order_acquire);
        std::uint32_t cursor = playCursor_.load(std::memory_order_relaxed);
        while (len > 0) {
            // Copies in runs up to the end and wraps: cursor 16000, len 1024 and total 16384 copy
            // 384 bytes, then 640, ending at 640.
            const std::uint32_t run = std::min(len, total - cursor);
            std::memcpy(stream, memory_.data() + cursor, run);
            stream += run;
            len -= run;
            cursor = (cursor + run) % total;
        }
        // The release pairs with currentPosition's acquire load of the cursor.
        playCursor_.store(cursor, std::memory_order_release);
    }

    std::string deviceName_;
    bool primary_;
    bool writePrimary_;
    PcmFormat format_;
    std::vector<std::uint8_t> memory_;
    SDL_AudioDeviceID device_ = 0;
    std::uint32_t period_ = 0;
    std::atomic<std::uint32_t> playCursor_{0};
    std::atomic<std::uint32_t> published_{0};
    std::atomic<bool> playing_{false};
};

class SdlDevice final : public AudioDevice {
public:
    explicit SdlDevice(std::string name) : name_(std::move(name)) {}

    std::int32_t setCooperativeLevel(bool writePrimary) override {
        // The flag only affects primary buffers created afterwards, which copy it.
        writePrimary_ = writePrimary;
        return result::Ok;
    }
    std::int32_t caps(DeviceCaps& caps) override {
        caps = {}; // SDL drivers are neither certified nor emulated
        return result::Ok;
    }
    std::int32_t createPrimaryBuffer(std::unique_ptr<PlayBuffer>& buffer) override {
        // The primary starts with no device and no memory; position calls fail until setFormat
        // opens it.
        buffer = std::make_unique<SdlBuffer>(name_, true, writePrimary_);
        return result::Ok;
    }
    std::int32_t createBuffer(const PcmFormat& format, std::uint32_t bytes,
                              std::unique_ptr<PlayBuffer>& buffer) override {
        if (!format.valid()) return result::BadFormat;
        // The size must be whole frames, for example a multiple of 4 for 16-bit stereo.
        if (bytes == 0 || bytes % format.blockAlign() != 0) return result::InvalidParam;
        auto made = std::make_unique<SdlBuffer>(name_, false, false);
        // On failure the new buffer is destroyed and `buffer` is left as it was.
        const std::int32_t code = made->openWith(format, bytes);
        if (code != result::Ok) return code;
        buffer = std::move(made);
        return result::Ok;
    }

private:
    std::string name_;
    bool writePrimary_ = false;
};

} // namespace

SdlAudioSystem::SdlAudioSystem() = default;

SdlAudioSystem::~SdlAudioSystem() {
    // Quitting only pairs with an init that succeeded.
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioSystem::ensureStarted() {
    std::lock_guard lock(mutex_);
    // A failed init is tried again on the next call.
    if (!started_) started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return started_;
}

std::string SdlAudioSystem::driverName() {
    if (!ensureStarted()) return {};
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr ? name : "";
}

std::vector<OutputDeviceInfo> SdlAudioSystem::devices() {
    std::vector<OutputDeviceInfo> list;
    if (!ensureStarted()) return list;
    // A driver that knows its devices and has none (ALSA without a sound
    // card) means there is no output at all; one that cannot tell (-1) may
    // still play on its default.
    const int count = SDL_GetNumAudioDevices(0);
    // A count of -1 skips the loop below, which leaves only the default entry.
    if (count == 0) return list;
    // The default comes first with an empty name, which open turns into SDL's default device.
    list.push_back({true, "Default output (" + driverName() + ")", ""});
    // The cap counts the default entry too.
    for (int i = 0; i < count && list.size() < kMaxOutputDevices; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name == nullptr) continue;
        list.push_back({false, name, name});
    }
    return list;
}

std::int32_t SdlAudioSystem::openDevice(std::size_t index, std::unique_ptr<AudioDevice>& device) {
    // The list is rebuilt on each open, so an index refers to the devices as they are now.
    const std::vector<OutputDeviceInfo> list = devices();
    if (list.empty()) return result::NoDriver;
    if (index >= list.size()) return result::InvalidParam;
    device = std::make_unique<SdlDevice>(list[index].name);
    return result::Ok;
}

std::optional<WaveOutCaps> SdlAudioSystem::waveOutCaps(std::size_t index) {
    const std::vector<OutputDeviceInfo> list = devices();
    if (index >= list.size()) return std::nullopt;
    SDL_version version;
    SDL_GetVersion(&version);
    WaveOutCaps caps;
    // Packs one byte per part: major in bits 16-23, minor in 8-15 and patch in 0-7.
    caps.driverVersion =
        (std::uint32_t{version.major} << 16) | (std::uint32_t{version.minor} << 8) | version.patch;
    caps.productName = list[index].description;
    return caps;
}

} // namespace sx::platform::audio
