#pragma once
// What the model needs from the engine (the player, the mixer and MIDI
// output) without depending on it. The player installs itself when it is
// created; until then the model runs alone and takes no audio lock.

#include <cstddef>

namespace sx {

class Song;

class EngineHooks {
public:
    virtual ~EngineHooks() = default;
    // The application's audio lock (re-entrant); the mixer holds it while it
    // reads sample memory.
    virtual void lockAudio() = 0;
    virtual void unlockAudio() = 0;
    // Stops every voice that plays from [begin, begin + bytes). Called under
    // the audio lock right before that memory is released or replaced.
    virtual void stopVoicesUsing(const void* begin, std::size_t bytes) = 0;
    // The current song changed.
    virtual void currentSongChanged(Song& song) = 0;
    // Free panning or volume adjust changed: channel volumes need computing.
    virtual void mixSettingsChanged(Song& song) = 0;
    // The GM/XG flag was set (true) or cleared (false).
    virtual void gmModeChanged(Song& song, bool on) = 0;
    // An instrument's MIDI channel or port changed: re-open the ports in use.
    virtual void midiRoutingChanged() = 0;
    // Around a change the running output cannot follow (effect groups added,
    // removed or given new delay lines): sound output is released by the
    // outermost suspend and restored by the matching resume. Neither is
    // called under the audio lock.
    virtual void suspendOutput() {}
    virtual void resumeOutput() {}
};

// The hooks in force, or null without a player.
EngineHooks* engineHooks();
EngineHooks* setEngineHooks(EngineHooks* hooks);

// Holds the audio lock for its lifetime when there is a player.
class AudioLockGuard {
public:
    AudioLockGuard();
    ~AudioLockGuard();
    AudioLockGuard(const AudioLockGuard&) = delete;
    AudioLockGuard& operator=(const AudioLockGuard&) = delete;

private:
    EngineHooks* hooks_;
};

// Tells the player to drop voices that play from this memory (no-op without
// a player). Call under an AudioLockGuard.
void stopVoicesUsing(const void* begin, std::size_t bytes);

} // namespace sx
