#pragma once
// The device output: plays the mixer's fill through an output device. It
// keeps a looping device buffer filled a region ahead of the device's write
// cursor from a periodic timer, converts to 8-bit or 16-bit PCM, and times
// MIDI and display events to the sound already buffered (EventScheduler).
//
// Threads: the creating thread (user interface) creates, starts and deletes;
// a control thread starts and stops the buffer; the timer thread refills,
// which runs the mixer's fill, and delivers events. Do not delete the output
// while holding a lock that the fill takes: deleting waits for the timer.

#include "audio/event_scheduler.h"
#include "audio/mix_source.h"
#include "audio/playback_settings.h"
#include "audio/region_writer.h"

#include "platform/audio/audio_device.h"
#include "platform/audio/control_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

// Hears, on the output's timer thread, that the device ran past the sound
// written for it: it played stale sound there, and the refill skipped ahead
// to where the device is. Must never wait.
class SkipListener {
public:
    virtual ~SkipListener() = default;
    // `skips`: how often this happened since the output started.
    virtual void soundSkipped(std::uint32_t skips) = 0;
};

class DeviceOutput {
public:
    // Opens the device, builds the format and starts the control thread.
    // Throws SX_Error_SoundDevice (device failures, "No sound driver is available
    // for use" when there is no sound system), SX_Error_Sys, SX_Error_Nomem.
    static std::unique_ptr<DeviceOutput> create(platform::audio::AudioSystem& system,
                                                const PlaybackSettings& settings, bool stereo,
                                                std::uint32_t requestedRate, MixSource source);
    // The same on the audio system in force.
    static std::unique_ptr<DeviceOutput> create(const PlaybackSettings& settings, bool stereo,
                                                std::uint32_t requestedRate, MixSource source);
    // Stops the sound and releases everything.
    ~DeviceOutput();
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    // Makes the device buffer for about `bufferFrames` frames and begins
    // playing. The control thread writes the first regions (the mix
    // source's first fills) and starts the device before this returns, so
    // whatever those fills read must be ready before the call. Returns
    // false when the mix source could not prepare for it.
    bool start(std::uint32_t bufferFrames);
    // Waits until the start or stop asked so far has happened.
    void waitForControl();

    // The device rate: 11025, 22050, 44100, 48000 or 96000.
    [[nodiscard]] std::uint32_t rate() const { return rate_; }
    // The program was deactivated (true) or activated: with switching on, the
    // solid (or responsive) fill size applies from the next buffer wrap.
    void setInactive(bool inactive);

    EventScheduler& scheduler() { return scheduler_; }
    void setDisplayTarget(DisplayUpdateTarget* target) { scheduler_.setDisplayTarget(target); }
    void setSkipListener(SkipListener* listener) { skipListener_.store(listener); }
    // How often the device ran past the sound written for it since the start.
    [[nodiscard]] std::uint32_t skips() const { return skips_.load(); }

    // Below: what the output settled on, for the settings dialog and tests.
    [[nodiscard]] std::uint32_t latencyMs() const { return scheduler_.latency(); }
    [[nodiscard]] const platform::audio::PcmFormat& format() const { return format_; }
    [[nodiscard]] std::uint32_t bytesPerFrame() const { return bytesPerFrame_; }
    [[nodiscard]] std::uint32_t bufferBytes() const { return bufferBytes_; }
    [[nodiscard]] std::uint32_t solidFrames() const { return solidFrames_; }
    [[nodiscard]] std::uint32_t responsiveFrames() const { return responsiveFrames_; }
    [[nodiscard]] bool switching() const { return switching_; }
    [[nodiscard]] std::uint32_t initialMultiplier() const { return initialMultiplier_; }
    // The fill size in use, and the one that applies from the next wrap (bytes).
    // Read on the timer thread; elsewhere only while the timer is quiet.
    [[nodiscard]] std::uint32_t fillBytes() const { return fill_; }
    [[nodiscard]] std::uint32_t normalFillBytes() const { return normalFill_.load(); }
    [[nodiscard]] bool playing() const { return active_.load(); }

    // Below 16538 Hz gives 11025, below 33075 gives 22050, below 46050
    // gives 44100, below 72000 gives 48000, else 96000.
    static std::uint32_t roundRate(std::uint32_t requested);

private:
    DeviceOutput(platform::audio::AudioSystem& system, const PlaybackSettings& settings,
                 bool stereo, MixSource source);
    void open(std::uint32_t requestedRate);
    void startMessage();
    void stopMessage();
    void refill();
    void skipTo(std::uint32_t write, bool pastBufferEnd);
    void writeRegion(std::uint32_t offset, std::uint32_t bytes);
    static void refillCallback(void* context);

    platform::audio::AudioSystem& system_;
    PlaybackSettings settings_;
    std::unique_ptr<platform::audio::AudioDevice> device_;
    std::unique_ptr<platform::audio::PlayBuffer> playBuffer_;
    std::unique_ptr<platform::audio::PlayBuffer> primaryBuffer_; // only when not the play buffer
    platform::audio::ControlThread control_;
    std::vector<std::int32_t> conversion_;
    std::optional<RegionWriter> writer_;
    platform::audio::DeviceCaps caps_;

    std::uint32_t bufferSamples_ = 0;
    std::uint32_t bufferFrames_ = 0;
    std::uint32_t rate_ = 44100;
    bool stereo_;
    std::atomic<bool> running_{false};
    bool sixteenBit_ = true;
    std::uint32_t bytesPerFrame_ = 4;
    std::uint32_t deviceNumber_ = 0;
    platform::audio::PcmFormat format_;
    MixSource source_;
    std::uint32_t clipping_ = 1;

    // Refill state: touched by the control thread before the timer starts
    // and by the timer thread afterwards.
    std::uint32_t fill_ = 0;
    std::uint32_t regionStart_ = 0;
    std::uint32_t regionEnd_ = 0;
    std::uint32_t lastPlay_ = 0;
    std::uint32_t lastWrite_ = 0;
    std::uint32_t writtenEnd_ = 0; // where the sound written last ends
    std::uint32_t lastRefillMs_ = 0;
    std::uint32_t bufferBytes_ = 0;
    std::atomic<std::uint32_t> normalFill_{0};

    bool started_ = false;
    bool switching_ = false;
    bool mixToPrimary_ = false;
    std::uint32_t updateInterval_ = 2;
    std::uint32_t initialMultiplier_ = 3;
    std::uint32_t solidFrames_ = 0;
    std::uint32_t responsiveFrames_ = 0;
    std::uint32_t solidBytes_ = 0;      // the region sizes that set inactive switches
    std::uint32_t responsiveBytes_ = 0; // between (at least the device's lead)
    std::atomic<bool> active_{false};
    std::atomic<std::uint32_t> skips_{0};
    std::atomic<SkipListener*> skipListener_{nullptr};

    EventScheduler scheduler_;
};

// The text shown under "Device Information" in the playback settings;
// rebuilt each time an output is created.
std::string deviceInformationText();

} // namespace sx
