/*
 * Gives out the output system in force: the installed one, else an SDL backend built on first use;
 * lookups and swaps share one mutex.
 */
#include "platform/audio/audio_device.h"
#include "platform/audio/sdl_audio.h"

#include <mutex>

namespace sx::platform::audio {

namespace {
std::mutex guard;
AudioSystem* installed = nullptr;
} // namespace

AudioSystem& audioSystem() {
    std::lock_guard lock(guard);
    if (installed != nullptr) return *installed;
    static SdlAudioSystem sdl;
    return sdl;
}

AudioSystem* setAudioSystem(AudioSystem* system) {
    std::lock_guard lock(guard);
    AudioSystem* previous = installed;
    installed = system;
    return previous;
}

} // namespace sx::platform::audio
