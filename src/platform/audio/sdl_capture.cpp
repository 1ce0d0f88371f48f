/*
 * Implements sound input with SDL's queued capture mode. open turns the requested format and
 * buffer size into an SDL spec, opens the chosen capture device without a callback and unpauses
 * it, so SDL collects the recorded bytes itself. SdlCaptureStream owns that device; read polls
 * SDL's queue and moves whole frames once any are there, or gives up at the deadline.
 */
#include "platform/audio/sdl_capture.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace sx::platform::audio {

namespace {

// How often a waiting read looks at SDL's queue.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

std::string sdlError() {
    const char* text = SDL_GetError();
    // A null error text becomes empty.
    return text != nullptr ? text : "";
}

class SdlCaptureStream final : public CaptureStream {
public:
    SdlCaptureStream(SDL_AudioDeviceID device, std::uint32_t frameBytes)
        : device_(device), frameBytes_(frameBytes) {}
    ~SdlCaptureStream() override { SDL_CloseAudioDevice(device_); }

    std::size_t read(std::span<std::uint8_t> out, std::uint32_t timeoutMs) override {
        // The room is rounded down to whole frames: with 4-byte frames, 10 bytes of room allow 8.
        const std::size_t want = out.size() / frameBytes_ * frameBytes_;
        // Room for less than one frame returns at once, without waiting.
        if (want == 0) return 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const Uint32 queued = SDL_GetQueuedAudioSize(device_) / frameBytes_ * frameBytes_;
            if (queued > 0) {
                const auto take = static_cast<Uint32>(std::min<std::size_t>(queued, want));
                // Returns as soon as any whole frames are queued, which may be fewer than
                // requested. The count is what SDL actually moved.
                return SDL_DequeueAudio(device_, out.data(), take);
            }
            // The queue is checked before the deadline, so a timeout of 0 still takes what is
            // already there.
            if (std::chrono::steady_clock::now() >= deadline) return 0;
            std::this_thread::sleep_for(kPollInterval);
        }
    }

private:
    SDL_AudioDeviceID device_;
    std::uint32_t frameBytes_;
};

} // namespace

SdlCaptureSystem::~SdlCaptureSystem() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlCaptureSystem::ensureStarted() {
    std::lock_guard lock(mutex_);
    if (!started_) started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return started_;
}

std::vector<CaptureDeviceInfo> SdlCaptureSystem::devices() {
    std::vector<CaptureDeviceInfo> list;
    if (!ensureStarted()) return list;
    // As for output: a driver that knows it has no input has none at all;
    // one that cannot tell (-1) may still record from its default.
    const int count = SDL_GetNumAudioDevices(1);
    if (count == 0) return list;
    const char* driver = SDL_GetCurrentAudioDriver();
    list.push_back(
        {true, std::string("Default input (") + (driver != nullptr ? driver : "") + ")", ""});
    // Unlike the output list, the input list has no cap.
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name != nullptr) list.push_back({false, name, name});
    }
    return list;
}

CaptureResult SdlCaptureSystem::open(std::size_t index, const PcmFormat& format,
                                     std::uint32_t bufferFrames,
                                     std::unique_ptr<CaptureStream>& stream) {
    if (!format.valid()) return {capture::BadFormat, "The recording format is not supported."};
    const std::vector<CaptureDeviceInfo> list = devices();
    // When there are no input devices, the result carries SDL's last error text.
    if (list.empty()) return {capture::NoDriver, sdlError()};
    if (index >= list.size()) return {capture::BadDevice, "There is no such input device."};
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.rate);
    want.format = format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(format.channels);
    // SDL wants a power of two.
    Uint16 frames = 64;
    // Picks the largest power of two not above bufferFrames, within 64 to 32768: 1000 gives 512,
    // and anything under 128 gives 64.
    while (frames < 32768 && frames * 2u <= bufferFrames)
        frames = static_cast<Uint16>(frames * 2);
    want.samples = frames;
    want.callback = nullptr; // queued: read() takes what was recorded
    SDL_AudioSpec have{};
    const std::string& name = list[index].name;
    // No allowed changes: SDL converts the device's format to ours.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (device == 0) return {capture::Allocated, sdlError()};
    // The stream takes over the device and closes it when destroyed. On any earlier failure
    // `stream` is left untouched.
    stream = std::make_unique<SdlCaptureStream>(device, format.blockAlign());
    // Recording starts only once the stream exists to own the device.
    SDL_PauseAudioDevice(device, 0);
    return {};
}

} // namespace sx::platform::audio
