#pragma once
// The SDL backend: real output devices through SDL's audio callback. The
// callback takes bytes from the play buffer at the play cursor and advances
// it; the write cursor leads it by the device's own period (one callback's
// worth). SDL converts our format to whatever the hardware takes.

#include "platform/audio/audio_device.h"
#include "platform/audio/system_timers.h"

#include <mutex>

namespace sx::platform::audio {

class SdlAudioSystem final : public AudioSystem {
public:
    SdlAudioSystem();
    ~SdlAudioSystem() override;
    SdlAudioSystem(const SdlAudioSystem&) = delete;
    SdlAudioSystem& operator=(const SdlAudioSystem&) = delete;

    std::vector<OutputDeviceInfo> devices() override;
    std::int32_t openDevice(std::size_t index, std::unique_ptr<AudioDevice>& device) override;
    std::optional<WaveOutCaps> waveOutCaps(std::size_t index) override;
    TimerService& timers() override { return timers_; }

    // The SDL driver in use ("pulseaudio", "alsa", "disk", ...), empty when
    // SDL found no sound system.
    std::string driverName();

private:
    bool ensureStarted();

    std::mutex mutex_;
    bool started_ = false;
    SystemTimers timers_;
};

} // namespace sx::platform::audio
