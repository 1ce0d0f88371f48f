#include "audio/device_output.h"

#include "app/errors.h"
#include "platform/audio/priority.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

namespace sx {

namespace audio = platform::audio;
namespace result = platform::audio::result;

static_assert(result::NoDriver == SX_Error_SoundDevice::NoDriver);
static_assert(result::BadFormat == SX_Error_SoundDevice::BadFormat);
static_assert(result::BufferLost == SX_Error_SoundDevice::BufferLost);
static_assert(result::Allocated == SX_Error_SoundDevice::Allocated);
static_assert(result::InvalidCall == SX_Error_SoundDevice::InvalidCall);
static_assert(result::InvalidParam == SX_Error_SoundDevice::InvalidParam);
static_assert(result::OutOfMemory == SX_Error_SoundDevice::OutOfMemory);
static_assert(result::Unsupported == SX_Error_SoundDevice::Unsupported);

namespace {

std::mutex informationGuard;
std::string information;

void check(std::int32_t code) {
    if (code != result::Ok) throw SX_Error_SoundDevice(code);
}

// The option ranges, so that a bad value can never divide by zero.
std::uint32_t fillFrames(std::uint32_t frames) {
    return std::clamp<std::uint32_t>(frames, 128, 65536);
}

} // namespace

std::string deviceInformationText() {
    std::lock_guard lock(informationGuard);
    return information;
}

std::uint32_t DeviceOutput::roundRate(std::uint32_t requested) {
    if (requested < 16538) return 11025;
    if (requested < 33075) return 22050;
    if (requested < 46050) return 44100;
    if (requested < 72000) return 48000;
    return 96000;
}

DeviceOutput::DeviceOutput(audio::AudioSystem& system, const PlaybackSettings& settings,
                           bool stereo, MixSource source)
    : system_(system), settings_(settings), stereo_(stereo), source_(source),
      scheduler_(system.timers()) {}

std::unique_ptr<DeviceOutput> DeviceOutput::create(const PlaybackSettings& settings, bool stereo,
                                                   std::uint32_t requestedRate, MixSource source) {
    return create(audio::audioSystem(), settings, stereo, requestedRate, source);
}

std::unique_ptr<DeviceOutput> DeviceOutput::create(audio::AudioSystem& system,
                                                   const PlaybackSettings& settings, bool stereo,
                                                   std::uint32_t requestedRate, MixSource source) {
    std::unique_ptr<DeviceOutput> output(new DeviceOutput(system, settings, stereo, source));
    output->open(requestedRate); // on failure the destructor undoes what was done
    return output;
}

void DeviceOutput::open(std::uint32_t requestedRate) {
    audio::setProcessPriority(
        static_cast<audio::ProcessPriority>(std::min<std::uint32_t>(settings_.priority, 2)));

    mixToPrimary_ = settings_.mixToPrimary;
    sixteenBit_ = settings_.resolution != 0;
    rate_ = roundRate(requestedRate);
    format_.channels = stereo_ ? 2 : 1;
    format_.bitsPerSample = sixteenBit_ ? 16 : 8;
    format_.rate = rate_;
    bytesPerFrame_ = format_.blockAlign();

    // A device number from an older list (a device since unplugged) plays on
    // the default device rather than failing.
    const std::vector<audio::OutputDeviceInfo> devices = system_.devices();
    if (devices.empty()) throw SX_Error_SoundDevice(SX_Error_SoundDevice::NoDriver);
    deviceNumber_ = settings_.device < devices.size() ? settings_.device : 0;
    check(system_.openDevice(deviceNumber_, device_));
    check(device_->setCooperativeLevel(mixToPrimary_));
    check(device_->caps(caps_));

    std::string text;
    if (caps_.certified) text += "Using certified driver.\r\n";
    if (caps_.emulated) text += "Using emulation (latency problems likely).\r\n";
    if (const auto wave = system_.waveOutCaps(deviceNumber_)) {
        char line[512];
        std::snprintf(line, sizeof line, "Man ID %ld Prod ID %ld DrvVers %lx\r\n",
                      static_cast<long>(wave->manufacturerId), static_cast<long>(wave->productId),
                      static_cast<unsigned long>(wave->driverVersion));
        text += line;
        std::snprintf(line, sizeof line, "Prod Name: %s\r\n", wave->productName.c_str());
        text += line;
    } else {
        text = "Failed to get information. Please select the first\r\nentry of the Output "
               "Device box above.\r\nIt will usually give the proper information.";
    }
    {
        std::lock_guard lock(informationGuard);
        information = text;
    }

    if (const int error = control_.start(); error != 0) throw SX_Error_Sys(error);
}

bool DeviceOutput::start(std::uint32_t bufferFrames) {
    if (started_) throw SX_Error_SoundDevice(SX_Error_SoundDevice::InvalidCall);
    clipping_ = settings_.clippingMode;

    if (!mixToPrimary_) {
        check(device_->createPrimaryBuffer(primaryBuffer_));
        check(primaryBuffer_->setFormat(format_));
    } else {
        check(device_->createPrimaryBuffer(playBuffer_));
    }

    std::uint32_t solid = fillFrames(settings_.fillSizeSolid);
    std::uint32_t responsive = fillFrames(settings_.fillSizeResponsive);
    if (!settings_.switchWhenInactive) {
        solid = responsive = settings_.responsive ? responsive : solid;
        switching_ = false;
    } else {
        switching_ = true;
        solid = std::max(solid, responsive);
        solid = (solid + responsive - 1) / responsive * responsive;
    }
    if (caps_.emulated) {
        solid *= 20;
        responsive *= 20;
    }
    solidFrames_ = solid;
    responsiveFrames_ = responsive;

    std::uint32_t fill = solid * bytesPerFrame_;
    if (!mixToPrimary_) {
        // A whole number of solid regions, and never fewer than six.
        std::uint64_t bytes = std::uint64_t{bufferFrames} / fill * fill * bytesPerFrame_;
        bytes = std::max<std::uint64_t>(bytes, std::uint64_t{6} * fill);
        if (bytes > 0x7FFFFFFF) throw SX_Error_SoundDevice(SX_Error_SoundDevice::InvalidParam);
        check(device_->createBuffer(format_, static_cast<std::uint32_t>(bytes), playBuffer_));
    } else {
        check(playBuffer_->setFormat(format_));
        switching_ = false;
    }

    bufferBytes_ = playBuffer_->size();
    if (bufferBytes_ < bytesPerFrame_ || bufferBytes_ % bytesPerFrame_ != 0)
        throw SX_Error_SoundDevice(SX_Error_SoundDevice::InvalidParam);
    bufferSamples_ = bufferBytes_ / (sixteenBit_ ? 2 : 1);
    bufferFrames_ = bufferSamples_ / format_.channels;
    try {
        conversion_.assign(bufferSamples_, 0);
    } catch (const std::bad_alloc&) {
        throw SX_Error_Nomem(bufferSamples_ * 4);
    }

    updateInterval_ = std::max<std::uint32_t>(settings_.updateInterval, 1);
    initialMultiplier_ = std::max<std::uint32_t>(settings_.initialFillSize, 1);

    if (settings_.responsive) fill = responsive * bytesPerFrame_;
    if (mixToPrimary_) {
        // The driver chose the size: regions must tile it exactly, and there
        // must be at least three of them (the one being written, the one
        // playing, and the one the refill watches for overruns; with two, the
        // last would be the one playing).
        while (fill > bytesPerFrame_ && (bufferBytes_ % fill != 0 || bufferBytes_ / fill < 3))
            fill -= bytesPerFrame_;
    }
    // A region no longer than the device's lead (how far its write cursor is
    // ahead of its play cursor) would be overrun before it is even seen, and
    // the refill would stall: use a whole multiple of it that tiles the buffer.
    std::uint32_t lead = 0;
    std::uint32_t play = 0;
    std::uint32_t write = 0;
    if (playBuffer_->currentPosition(play, write) == result::Ok && play < bufferBytes_ &&
        write < bufferBytes_)
        lead = (write + bufferBytes_ - play) % bufferBytes_;
    const auto beyondLead = [&](std::uint32_t bytes) {
        for (std::uint32_t k = 1; bytes <= lead && k * bytes <= bufferBytes_ / 3; ++k)
            if (k * bytes > lead && bufferBytes_ % (k * bytes) == 0) return k * bytes;
        return bytes;
    };
    fill = beyondLead(fill);
    solidBytes_ = beyondLead(solid * bytesPerFrame_);
    responsiveBytes_ = beyondLead(responsive * bytesPerFrame_);

    fill_ = fill;
    normalFill_.store(fill);
    // The initial fill leaves one region unwritten: were the whole buffer
    // written, the device would start inside the region after the last one
    // written, and the refill would take that for an overrun and overwrite
    // the sound being played.
    const std::uint32_t regions = bufferBytes_ / fill;
    if (initialMultiplier_ >= regions) initialMultiplier_ = std::max<std::uint32_t>(regions - 1, 1);

    if (source_.prepare != nullptr && !source_.prepare(source_.context, bufferFrames_))
        return false;

    writer_.emplace(*playBuffer_, source_, sixteenBit_, clipping_, std::span(conversion_));
    started_ = true;
    running_.store(true);
    control_.post([this] { startMessage(); });
    // The first regions are written before the caller goes on: how the
    // threads happen to be scheduled never decides what they hold.
    control_.flush();
    return true;
}

void DeviceOutput::waitForControl() {
    control_.flush();
}

void DeviceOutput::startMessage() {
    scheduler_.start(updateInterval_);
    lastPlay_ = 0;
    lastWrite_ = 0;
    lastRefillMs_ = system_.timers().nowMs();
    regionStart_ = fill_ * (initialMultiplier_ - 1);
    regionEnd_ = fill_ * initialMultiplier_;
    writeRegion(0, fill_ * initialMultiplier_);
    active_.store(true);
    playBuffer_->play();
    scheduler_.startTimer(&refillCallback, this);
}

void DeviceOutput::stopMessage() {
    if (playBuffer_) playBuffer_->stop();
    scheduler_.stop();
    active_.store(false);
}

void DeviceOutput::refillCallback(void* context) {
    auto* output = static_cast<DeviceOutput*>(context);
    if (output->active_.load()) output->refill();
}

void DeviceOutput::writeRegion(std::uint32_t offset, std::uint32_t bytes) {
    const RegionWriter::Result outcome = writer_->write(offset, bytes);
    if (outcome.written) writtenEnd_ = (offset + bytes) % bufferBytes_;
    // A lost buffer stopped playing; once it is back, keep going.
    if (outcome.restored && running_.load()) playBuffer_->play();
}

void DeviceOutput::refill() {
    // A timer that did not run for a whole buffer's time let a running
    // device go round at least once: the cursors alone cannot tell.
    const std::uint32_t now = system_.timers().nowMs();
    const std::uint64_t sinceLastMs = now - lastRefillMs_;
    lastRefillMs_ = now;
    const bool lapped = sinceLastMs * rate_ * bytesPerFrame_ / 1000 >= bufferBytes_;

    std::uint32_t play = 0;
    std::uint32_t write = 0;
    const std::int32_t code = playBuffer_->currentPosition(play, write);
    if (code == result::BufferLost) {
        // The device went away and took the buffer with it: get it back and
        // play on (the next regions bring the sound back).
        if (playBuffer_->restore() == result::Ok && running_.load()) playBuffer_->play();
        return;
    }
    if (code != result::Ok) return;
    const std::uint32_t size = bufferBytes_;
    if (play >= size || write >= size || play == lastPlay_) return;

    // How far the device went since the last look, against how much sound
    // was written ahead of it then: going further, it plays stale sound.
    const std::uint32_t moved = (write + size - lastWrite_) % size;
    const std::uint32_t written = (writtenEnd_ + size - lastWrite_) % size;
    if (moved > written || lapped) {
        const std::uint32_t skips = skips_.fetch_add(1) + 1;
        if (SkipListener* listener = skipListener_.load()) listener->soundSkipped(skips);
        skipTo(write, lapped || write < regionStart_);
    } else if (write < regionStart_ || write >= regionEnd_) {
        const std::uint32_t from = regionEnd_ % size;
        const std::uint32_t to = (regionEnd_ + fill_) % size;
        const bool overtaken =
            from < to ? (write >= from && write < to) : (write >= from || write < to);
        // Into the region written at a skip: it holds fresh sound. Anywhere
        // else the device still plays regions written earlier.
        if (overtaken) skipTo(write, write < regionStart_);
    } else {
        const std::uint64_t ahead =
            regionEnd_ >= play ? regionEnd_ - play : regionEnd_ + size - play;
        scheduler_.setLatency(static_cast<std::uint32_t>(ahead * (1000 / bytesPerFrame_) / rate_));
        if (regionEnd_ < size) {
            regionStart_ += fill_;
            regionEnd_ = regionStart_ + fill_;
            writeRegion(regionStart_, fill_);
        } else {
            // A buffer wrap: the fill size may change here.
            regionStart_ = 0;
            const std::uint32_t normal = normalFill_.load();
            if (fill_ < normal) {
                std::uint32_t offset = 0;
                while (normal - offset > fill_) {
                    writeRegion(offset, fill_);
                    offset += fill_;
                }
                writeRegion(offset, normal - offset);
            } else {
                writeRegion(0, normal);
            }
            fill_ = normal;
            regionEnd_ = fill_;
        }
    }
    lastPlay_ = play;
    lastWrite_ = write;
}

// The device is in the region holding `write`: go on as if that region had
// been written, and write the one after it (never the one the device is
// reading). The stale sound there is heard, and the next refill writes the
// region after it again, so that the sound mixed for the skipped region is
// dropped and the song keeps time.
void DeviceOutput::skipTo(std::uint32_t write, bool pastBufferEnd) {
    // A wrap, where the fill size may change.
    if (pastBufferEnd) fill_ = normalFill_.load();
    regionStart_ = write / fill_ * fill_;
    regionEnd_ = regionStart_ + fill_;
    writeRegion(regionEnd_ == bufferBytes_ ? 0 : regionEnd_, fill_);
}

void DeviceOutput::setInactive(bool inactive) {
    if (!switching_) return;
    normalFill_.store(inactive ? solidBytes_ : responsiveBytes_);
}

DeviceOutput::~DeviceOutput() {
    running_.store(false);
    audio::setProcessPriority(audio::ProcessPriority::Normal);
    if (control_.running()) {
        control_.post([this] { stopMessage(); });
        control_.finish();
    } else {
        stopMessage();
    }
    primaryBuffer_.reset();
    writer_.reset();
    playBuffer_.reset();
    device_.reset();
}

} // namespace sx
