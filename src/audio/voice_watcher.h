#pragma once
// Someone (the sample editor's window) that follows one voice's play
// position. The mixer posts it the position once per fill, from the audio
// thread.

#include <cstdint>

namespace sx {

class VoiceWatcher {
public:
    virtual ~VoiceWatcher() = default;
    // Queues the position for the main thread; must never wait. Called with
    // (0, 0) when the watch ends.
    virtual void postVoicePosition(std::uint32_t parameter, std::int32_t position) = 0;
};

} // namespace sx
