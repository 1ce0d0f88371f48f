/*
 * Simulates an output system for tests on a clock that moves only when advance is called. Each
 * millisecond step of advance raises the counter, lets every playing buffer consume the frames its
 * rate owes into one shared played_ record, then fires the timers that are due. Buffers register
 * with the system when made and leave when destroyed, and all their state sits under the system's
 * mutex_. Setters inject device lists, caps, open failures, refused formats, delays, stalls and
 * lost buffers; accessors report what was played and counted.
 */
#include "platform/audio/simulated_audio.h"

#include <algorithm>
#include <cstring>

namespace sx::platform::audio {

class SimulatedAudioSystem::Buffer final : public PlayBuffer {
public:
    Buffer(SimulatedAudioSystem& system, bool primary, const PcmFormat& format, std::uint32_t bytes)
        : system_(system), primary_(primary), format_(format), memory_(bytes, 0) {
        std::lock_guard lock(system_.mutex_);
        // advance walks this list on every step, so a destroyed buffer has to leave it.
        system_.buffers_.push_back(this);
    }
    ~Buffer() override {
        std::lock_guard lock(system_.mutex_);
        std::erase(system_.buffers_, this);
    }

    std::int32_t setFormat(const PcmFormat& format) override {
        std::lock_guard lock(system_.mutex_);
        if (!primary_) return result::InvalidCall;
        if (system_.refuseFormats_ || !format.valid()) return result::BadFormat;
        format_ = format;
        // Primary memory is sized from primaryBytes_ on the first accepted format only; later
        // formats keep it.
        if (memory_.empty()) memory_.assign(system_.primaryBytes_, 0);
        return result::Ok;
    }
    std::uint32_t size() const override {
        std::lock_guard lock(system_.mutex_);
        return static_cast<std::uint32_t>(memory_.size());
    }
    std::int32_t currentPosition(std::uint32_t& play, std::uint32_t& write) override {
        std::lock_guard lock(system_.mutex_);
        if (memory_.empty()) return result::InvalidCall;
        // Each position query charges stallTicks_ to the counter, as time spent inside the call.
        system_.counter_ += system_.stallTicks_;
        // A lost buffer that is still playing keeps reporting positions; only a lost buffer that
        // has stopped fails.
        if (lost_ && !playing_) return result::BufferLost;
        const auto size = static_cast<std::uint32_t>(memory_.size());
        play = playCursor_;
        // The write cursor leads by one period: periodFrames 256, blockAlign 4, size 8192 and play
        // 8000 give (8000 + 1024) % 8192 = 832.
        write = (playCursor_ + system_.periodFrames_ * format_.blockAlign()) % size;
        return result::Ok;
    }
    std::int32_t lock(std::uint32_t offset, std::uint32_t bytes, LockedRange& range) override {
        std::lock_guard lock(system_.mutex_);
        const auto size = static_cast<std::uint32_t>(memory_.size());
        if (offset >= size || bytes == 0 || bytes > size) return result::InvalidParam;
        system_.counter_ += system_.stallTicks_;
        // Stall ticks are charged even when the lock then fails as lost.
        if (lost_) return result::BufferLost;
        // Only locks that succeed are counted.
        ++system_.locks_;
        range = {};
        range.part1 = memory_.data() + offset;
        range.offset1 = offset;
        range.bytes1 = std::min(bytes, size - offset);
        if (range.bytes1 < bytes) {
            range.part2 = memory_.data();
            range.bytes2 = bytes - range.bytes1;
        }
        return result::Ok;
    }
    // Writers touch memory_ directly through the locked range, so there is nothing to publish.
    std::int32_t unlock(const LockedRange&) override { return result::Ok; }
    std::int32_t play() override {
        std::lock_guard lock(system_.mutex_);
        if (lost_) return result::BufferLost;
        if (memory_.empty()) return result::InvalidCall;
        // A primary buffer plays only while the program writes primaries.
        if (primary_ && !system_.writePrimary_) return result::InvalidCall;
        // The start delay applies only when going from stopped to playing; a repeated play keeps
        // the countdown already running.
        if (!playing_) startsIn_ = system_.startDelay_;
        playing_ = true;
        return result::Ok;
    }
    std::int32_t stop() override {
        std::lock_guard lock(system_.mutex_);
        playing_ = false;
        return result::Ok;
    }
    std::int32_t restore() override {
        std::lock_guard lock(system_.mutex_);
        if (lost_) {
            lost_ = false;
            // Restoring gives back zeroed memory and counts the restore. A buffer that was not
            // lost is left alone.
            std::fill(memory_.begin(), memory_.end(), std::uint8_t{0});
            ++system_.restores_;
        }
        return result::Ok;
    }

private:
    friend class SimulatedAudioSystem;

    SimulatedAudioSystem& system_;
    bool primary_;
    PcmFormat format_;
    std::vector<std::uint8_t> memory_;
    std::uint32_t playCursor_ = 0;
    // Thousandths of a frame, carried from one millisecond to the next.
    std::uint32_t frameRemainder_ = 0;
    std::int64_t framesOwed_ = 0; // their time has come; below 0: taken ahead
    std::uint32_t startsIn_ = 0;  // ms until a buffer told to play starts
    bool playing_ = false;
    bool lost_ = false;
};

class SimulatedAudioSystem::Device final : public AudioDevice {
public:
    explicit Device(SimulatedAudioSystem& system) : system_(system) {}

    // The level is kept on the system, so it covers every buffer of every device.
    std::int32_t setCooperativeLevel(bool writePrimary) override {
        std::lock_guard lock(system_.mutex_);
        system_.writePrimary_ = writePrimary;
        return result::Ok;
    }
    std::int32_t caps(DeviceCaps& caps) override {
        std::lock_guard lock(system_.mutex_);
        caps = system_.caps_;
        return result::Ok;
    }
    std::int32_t createPrimaryBuffer(std::unique_ptr<PlayBuffer>& buffer) override {
        // The primary starts with no memory and a default format; play and position fail until
        // setFormat sizes it.
        buffer = std::make_unique<Buffer>(system_, true, PcmFormat{}, 0);
        return result::Ok;
    }
    std::int32_t createBuffer(const PcmFormat& format, std::uint32_t bytes,
                              std::unique_ptr<PlayBuffer>& buffer) override {
        {
            std::lock_guard lock(system_.mutex_);
            // This lock ends before the Buffer is made, because the Buffer constructor locks the
            // same mutex.
            if (system_.refuseFormats_ || !format.valid()) return result::BadFormat;
        }
        if (bytes == 0 || bytes % format.blockAlign() != 0) return result::InvalidParam;
        buffer = std::make_unique<Buffer>(system_, false, format, bytes);
        return result::Ok;
    }

private:
    SimulatedAudioSystem& system_;
};

SimulatedAudioSystem::SimulatedAudioSystem() {
    devices_.push_back({true, "Simulated output", ""});
}

SimulatedAudioSystem::~SimulatedAudioSystem() = default;

void SimulatedAudioSystem::setDevices(std::vector<OutputDeviceInfo> devices) {
    std::lock_guard lock(mutex_);
    // A list longer than kMaxOutputDevices is cut to that length.
    if (devices.size() > kMaxOutputDevices) devices.resize(kMaxOutputDevices);
    devices_ = std::move(devices);
}
void SimulatedAudioSystem::setCaps(DeviceCaps caps) {
    std::lock_guard lock(mutex_);
    caps_ = caps;
}
void SimulatedAudioSystem::setOpenResult(std::int32_t code) {
    std::lock_guard lock(mutex_);
    openResult_ = code;
}
void SimulatedAudioSystem::setRefuseFormats(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseFormats_ = refuse;
}
void SimulatedAudioSystem::setWaveOutCapsAvailable(bool available) {
    std::lock_guard lock(mutex_);
    waveOutCaps_ = available;
}
void SimulatedAudioSystem::setPeriodFrames(std::uint32_t frames) {
    std::lock_guard lock(mutex_);
    periodFrames_ = frames;
}
void SimulatedAudioSystem::setPrimaryBufferBytes(std::uint32_t bytes) {
    std::lock_guard lock(mutex_);
    primaryBytes_ = bytes;
}
void SimulatedAudioSystem::setCounterFrequency(std::uint64_t ticksPerSecond) {
    std::lock_guard lock(mutex_);
    frequency_ = ticksPerSecond;
}
void SimulatedAudioSystem::setMinimumPeriod(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    minimumPeriod_ = ms;
}
void SimulatedAudioSystem::setFirstCallbackDelay(std::int32_t ms) {
    std::lock_guard lock(mutex_);
    firstCallbackDelay_ = ms;
}
void SimulatedAudioSystem::setStartDelay(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    startDelay_ = ms;
}
void SimulatedAudioSystem::setBlockFrames(std::uint32_t frames) {
    std::lock_guard lock(mutex_);
    blockFrames_ = frames;
}

void SimulatedAudioSystem::consume(Buffer& buffer) {
    // Called from advance with the lock held. Stopped, frozen or unsized buffers do not move.
    if (!buffer.playing_ || frozen_ || buffer.memory_.empty()) return;
    // Each millisecond of start delay is used up before any frames are owed.
    if (buffer.startsIn_ > 0) {
        --buffer.startsIn_;
        return;
    }
    // Frames accrue per millisecond with the remainder carried: at 44100 Hz each step owes 44
    // frames, and the carried 100s add a 45th every tenth step, for 441 frames per 10 ms.
    buffer.frameRemainder_ += buffer.format_.rate;
    buffer.framesOwed_ += buffer.frameRemainder_ / 1000;
    buffer.frameRemainder_ %= 1000;
    // A block is taken whole at the start of its time (the device plays it
    // from its own memory meanwhile).
    std::uint32_t frames = 0;
    // With a block of 1, all owed frames go at once. Otherwise whole blocks are taken, which
    // drives framesOwed_ negative. At 48000 Hz with 256-frame blocks, step one takes 256 and
    // leaves -208, and the next block goes on step six, once the debt is paid.
    while (buffer.framesOwed_ > 0) {
        const std::uint32_t block = std::max<std::uint32_t>(blockFrames_, 1);
        const std::uint32_t take =
            block == 1 ? static_cast<std::uint32_t>(buffer.framesOwed_) : block;
        frames += take;
        buffer.framesOwed_ -= take;
    }
    const auto size = static_cast<std::uint32_t>(buffer.memory_.size());
    std::uint32_t bytes = frames * buffer.format_.blockAlign();
    // Copies the frames from the play cursor into played_, wrapping at the buffer end. A lost
    // buffer that still plays adds zeros.
    while (bytes > 0) {
        const std::uint32_t run = std::min(bytes, size - buffer.playCursor_);
        const auto* from = buffer.memory_.data() + buffer.playCursor_;
        if (buffer.lost_)
            played_.insert(played_.end(), run, std::uint8_t{0}); // the memory is gone
        else
            played_.insert(played_.end(), from, from + run);
        buffer.playCursor_ = (buffer.playCursor_ + run) % size;
        bytes -= run;
    }
}

void SimulatedAudioSystem::advance(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    // Each millisecond is one whole step: clock, counter, buffers, then timers.
    for (std::uint32_t step = 0; step < ms; ++step) {
        ++now_;
        // When the frequency is not a multiple of 1000, the fraction is dropped on every step.
        counter_ += frequency_ / 1000;
        for (Buffer* buffer : buffers_)
            consume(*buffer);
        // A callback may kill timers (or start them): walk by id.
        std::vector<std::uint32_t> due;
        for (const Timer& timer : timers_)
            if (static_cast<std::int32_t>(now_ - timer.due) >= 0) due.push_back(timer.id);
        for (std::uint32_t id : due) {
            auto found = std::find_if(timers_.begin(), timers_.end(),
                                      [id](const Timer& timer) { return timer.id == id; });
            if (found == timers_.end()) continue;
            // The next due time is set before the call, and the callback runs from a copy, because
            // it may erase this timer.
            found->due += found->period;
            const Timer timer = *found;
            timer.callback(timer.context);
        }
    }
}

void SimulatedAudioSystem::loseBuffers(bool stopsPlaying) {
    std::lock_guard lock(mutex_);
    for (Buffer* buffer : buffers_) {
        // With stopsPlaying false, the device goes on pulling from the lost memory.
        buffer->lost_ = true;
        if (stopsPlaying) buffer->playing_ = false;
    }
}
void SimulatedAudioSystem::setStallTicks(std::uint64_t ticksPerLock) {
    std::lock_guard lock(mutex_);
    stallTicks_ = ticksPerLock;
}
void SimulatedAudioSystem::setFrozen(bool frozen) {
    std::lock_guard lock(mutex_);
    frozen_ = frozen;
}

std::vector<std::uint8_t> SimulatedAudioSystem::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}
void SimulatedAudioSystem::clearPlayed() {
    std::lock_guard lock(mutex_);
    played_.clear();
}
std::uint32_t SimulatedAudioSystem::restores() const {
    std::lock_guard lock(mutex_);
    return restores_;
}
std::uint32_t SimulatedAudioSystem::locks() const {
    std::lock_guard lock(mutex_);
    return locks_;
}
bool SimulatedAudioSystem::timerRunning() const {
    std::lock_guard lock(mutex_);
    return !timers_.empty();
}
std::uint32_t SimulatedAudioSystem::timerPeriod() const {
    std::lock_guard lock(mutex_);
    // Reports the period of the oldest running timer only.
    return timers_.empty() ? 0 : timers_.front().period;
}
int SimulatedAudioSystem::raisedPeriods() const {
    std::lock_guard lock(mutex_);
    // Rises with beginPeriod and falls with endPeriod, so 0 means the calls balance.
    return raisedPeriods_;
}
bool SimulatedAudioSystem::anyBufferPlaying() const {
    std::lock_guard lock(mutex_);
    return std::any_of(buffers_.begin(), buffers_.end(),
                       [](const Buffer* buffer) { return buffer->playing_; });
}
bool SimulatedAudioSystem::writePrimary() const {
    std::lock_guard lock(mutex_);
    return writePrimary_;
}

std::vector<OutputDeviceInfo> SimulatedAudioSystem::devices() {
    std::lock_guard lock(mutex_);
    return devices_;
}

std::int32_t SimulatedAudioSystem::openDevice(std::size_t index,
                                              std::unique_ptr<AudioDevice>& device) {
    std::lock_guard lock(mutex_);
    if (devices_.empty()) return result::NoDriver;
    if (index >= devices_.size()) return result::InvalidParam;
    // An injected open failure is returned only after the index checks pass.
    if (openResult_ != result::Ok) return openResult_;
    device = std::make_unique<Device>(*this);
    return result::Ok;
}

std::optional<WaveOutCaps> SimulatedAudioSystem::waveOutCaps(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (!waveOutCaps_ || index >= devices_.size()) return std::nullopt;
    return WaveOutCaps{1, 2, 0x0500, devices_[index].description};
}

std::uint32_t SimulatedAudioSystem::minimumPeriod() {
    std::lock_guard lock(mutex_);
    return minimumPeriod_;
}
void SimulatedAudioSystem::beginPeriod(std::uint32_t) {
    std::lock_guard lock(mutex_);
    ++raisedPeriods_;
}
void SimulatedAudioSystem::endPeriod(std::uint32_t) {
    std::lock_guard lock(mutex_);
    --raisedPeriods_;
}
std::uint32_t SimulatedAudioSystem::nowMs() {
    return now_.load();
}
std::uint64_t SimulatedAudioSystem::counterFrequency() {
    return frequency_.load();
}
std::uint64_t SimulatedAudioSystem::counter() {
    return counter_.load();
}

std::uint32_t SimulatedAudioSystem::startPeriodic(std::uint32_t periodMs, Callback callback,
                                                  void* context, const char*) {
    std::lock_guard lock(mutex_);
    // A zero period or a null callback starts nothing and returns 0.
    if (periodMs == 0 || callback == nullptr) return 0;
    const std::uint32_t id = nextTimerId_++;
    // The first call comes one period plus firstCallbackDelay_ from now, but never sooner than 1
    // ms: period 10 with delay -15 gives 1, and with delay 5 gives 15.
    const std::int64_t first =
        std::max<std::int64_t>(std::int64_t{periodMs} + firstCallbackDelay_, 1);
    timers_.push_back({id, periodMs, now_ + static_cast<std::uint32_t>(first), callback, context});
    return id;
}

void SimulatedAudioSystem::kill(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // Killing an unknown id does nothing.
    std::erase_if(timers_, [id](const Timer& timer) { return timer.id == id; });
}

} // namespace sx::platform::audio
