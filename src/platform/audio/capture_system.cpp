/*
 * Picks the capture system in force: the pointer installed by setCaptureSystem, else a
 * function-local SDL backend built on first use; one mutex orders lookup and swap.
 */
#include "platform/audio/capture_device.h"
#include "platform/audio/sdl_capture.h"

#include <mutex>

namespace sx::platform::audio {

namespace {
std::mutex guard;
CaptureSystem* installed = nullptr;
} // namespace

CaptureSystem& captureSystem() {
    std::lock_guard lock(guard);
    if (installed != nullptr) return *installed;
    static SdlCaptureSystem sdl;
    return sdl;
}

CaptureSystem* setCaptureSystem(CaptureSystem* system) {
    std::lock_guard lock(guard);
    CaptureSystem* previous = installed;
    installed = system;
    return previous;
}

} // namespace sx::platform::audio
