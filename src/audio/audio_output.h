#pragma once
// What the mixer needs from a sound device. The device output creates its
// own thread that calls Mixer::fill; the mixer owns the output from start to
// stop.

#include <cstdint>
#include <functional>
#include <memory>

namespace sx {

class EffectGroupSet;
class Mixer;

class AudioOutput {
public:
    // Stops sound and the refill thread before it returns.
    virtual ~AudioOutput() = default;
    // The device's sampling rate (the requested rate rounded to a supported
    // one); the mixer takes it as its mixing rate.
    [[nodiscard]] virtual std::uint32_t rate() const = 0;
    // Prepares the device buffer (and, through Mixer::prepareEffectGroups,
    // the group buffers for its frame count) and begins playing. Throws
    // SX_Error_SoundDevice and friends.
    virtual void start(std::uint32_t bufferFrames, EffectGroupSet& groups) = 0;
    // The program was deactivated (true) or activated; a device output may
    // then change its refill size. Others ignore it.
    virtual void setInactive(bool) {}
};

// Creates the output for a start that wants the device: the mixer to call,
// stereo, and the requested mixing rate.
using AudioOutputFactory =
    std::function<std::unique_ptr<AudioOutput>(Mixer& mixer, bool stereo, std::uint32_t rate)>;

} // namespace sx
