#pragma once
// A simulated sound system for tests. Nothing moves by itself: the test
// advances the clock, and with it the play cursors of playing buffers and the
// periodic timers (whose callbacks run on the test's thread inside advance).
// The device can be told to report itself emulated, to lose its buffers, to
// stall (locks take long, or the play cursor stops), and to refuse things.
// Every byte a playing buffer hands to the "speaker" is recorded.

#include "platform/audio/audio_device.h"

#include <atomic>
#include <mutex>

#include "platform/ranked_mutex.h"
#include <vector>

namespace sx::platform::audio {

class SimulatedAudioSystem final : public AudioSystem, public TimerService {
public:
    SimulatedAudioSystem();
    ~SimulatedAudioSystem() override;

    // Set-up, before opening a device.
    void setDevices(std::vector<OutputDeviceInfo> devices);
    void setCaps(DeviceCaps caps);
    void setOpenResult(std::int32_t code); // what openDevice answers
    void setRefuseFormats(bool refuse);    // setFormat, createBuffer: BadFormat
    void setWaveOutCapsAvailable(bool available);
    void setPeriodFrames(std::uint32_t frames); // how far the write cursor leads
    void setPrimaryBufferBytes(std::uint32_t bytes);
    void setCounterFrequency(std::uint64_t ticksPerSecond); // 0: no counter
    void setMinimumPeriod(std::uint32_t ms);
    // The first callback of each periodic timer started from now on comes
    // this many ms after its period (negative: before it, but never before
    // the next ms).
    void setFirstCallbackDelay(std::int32_t ms);
    // A buffer told to play starts taking sound this many ms later.
    void setStartDelay(std::uint32_t ms);
    // The device takes its sound in blocks of this many frames, a whole
    // block as soon as its time has come, so that the cursors jump (as
    // SDL's callback does); 1 (the default) moves them frame by frame.
    void setBlockFrames(std::uint32_t frames);

    // Time passes: 1 ms at a time, devices consume, due timers fire.
    void advance(std::uint32_t ms);
    // Another program takes the device: every buffer loses its memory (locks
    // fail until it is restored). The device either keeps its clock running
    // (cursors move, silence plays) or stops, and then its cursors cannot be
    // read either until the buffer is restored and played again.
    void loseBuffers(bool stopsPlaying = false);
    // Each cursor query and each lock costs this many counter ticks (a
    // device that blocks).
    void setStallTicks(std::uint64_t ticksPerLock);
    // The play cursors stop moving (a device that hangs).
    void setFrozen(bool frozen);

    // What the device took from playing buffers, in order.
    [[nodiscard]] std::vector<std::uint8_t> played() const;
    void clearPlayed();
    [[nodiscard]] std::uint32_t restores() const;
    [[nodiscard]] std::uint32_t locks() const;
    [[nodiscard]] bool timerRunning() const;
    [[nodiscard]] std::uint32_t timerPeriod() const;
    [[nodiscard]] int raisedPeriods() const; // beginPeriod calls not yet ended
    [[nodiscard]] bool anyBufferPlaying() const;
    [[nodiscard]] bool writePrimary() const;

    // AudioSystem
    std::vector<OutputDeviceInfo> devices() override;
    std::int32_t openDevice(std::size_t index, std::unique_ptr<AudioDevice>& device) override;
    std::optional<WaveOutCaps> waveOutCaps(std::size_t index) override;
    TimerService& timers() override { return *this; }

    // TimerService
    std::uint32_t minimumPeriod() override;
    void beginPeriod(std::uint32_t ms) override;
    void endPeriod(std::uint32_t ms) override;
    std::uint32_t nowMs() override;
    std::uint64_t counterFrequency() override;
    std::uint64_t counter() override;
    std::uint32_t startPeriodic(std::uint32_t periodMs, Callback callback, void* context,
                                const char* threadName) override;
    void kill(std::uint32_t id) override;

private:
    class Device;
    class Buffer;
    friend class Device;
    friend class Buffer;

    struct Timer {
        std::uint32_t id;
        std::uint32_t period;
        std::uint32_t due;
        Callback callback;
        void* context;
    };

    void consume(Buffer& buffer);

    // Recursive: timer callbacks run inside advance and call back into the
    // device; the control thread waits here while a callback runs.
    mutable RankedRecursiveLock mutex_{LockRank::Device, "simulated sound device"};
    std::vector<OutputDeviceInfo> devices_;
    DeviceCaps caps_;
    std::int32_t openResult_ = result::Ok;
    bool refuseFormats_ = false;
    bool waveOutCaps_ = true;
    bool writePrimary_ = false;
    std::uint32_t periodFrames_ = 64;
    std::uint32_t primaryBytes_ = 32000;
    // The clocks are read without the lock: the engine reads them where it
    // holds its own locks (a real clock takes none).
    std::atomic<std::uint64_t> frequency_{1'000'000};
    std::uint32_t minimumPeriod_ = 1;
    std::int32_t firstCallbackDelay_ = 0;
    std::uint32_t startDelay_ = 0;
    std::uint32_t blockFrames_ = 1;
    std::atomic<std::uint32_t> now_{100000};
    std::atomic<std::uint64_t> counter_{0};
    std::uint64_t stallTicks_ = 0;
    bool frozen_ = false;
    int raisedPeriods_ = 0;
    std::uint32_t restores_ = 0;
    std::uint32_t locks_ = 0;
    std::vector<Timer> timers_;
    std::uint32_t nextTimerId_ = 1;
    std::vector<Buffer*> buffers_;
    std::vector<std::uint8_t> played_;
};

} // namespace sx::platform::audio
