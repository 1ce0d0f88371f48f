#pragma once
// What the model needs from the engine (the player, the mixer and MIDI
// output) without depending on it, and how a module reaches the player
// that plays it.
//
// Every module owns an EngineLink: the connection between that module and
// the player playing it. The player attaches its hooks to the link of the
// module it plays (and of the module the program has open) and detaches
// them when it lets go. The module's songs, instruments and sound data hold
// the link of the module they belong to. A module no player plays (one
// being loaded, a copy a recording or the leveling of an import plays
// through a player of its own, a scratch module) has a link without hooks:
// its changes take no audio lock and stop nothing.

#include <atomic>
#include <cstddef>
#include <memory>

namespace sx {

class Song;

class EngineHooks {
public:
    virtual ~EngineHooks() = default;
    // The player's audio lock (re-entrant); the mixer holds it while it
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

// One module's connection to the player that plays it. Its address is
// stable for the module's life; parts that outlive their place in the
// module (a song or sample data held by an undo step) share it, so that
// freeing them later still stops the voices that play them.
class EngineLink {
public:
    EngineLink() = default;
    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    // The hooks of the attached player, or null.
    [[nodiscard]] EngineHooks* hooks() const { return hooks_.load(std::memory_order_acquire); }
    // The player's side. One player plays a module at a time: an attach
    // replaces the hooks; a detach clears them only while they are its own.
    void attach(EngineHooks& hooks) { hooks_.store(&hooks, std::memory_order_release); }
    void detach(EngineHooks& hooks) {
        EngineHooks* own = &hooks;
        hooks_.compare_exchange_strong(own, nullptr, std::memory_order_acq_rel);
    }

private:
    std::atomic<EngineHooks*> hooks_{nullptr};
};

// How a song, an instrument or sample data holds the link of the module it
// belongs to: none while standalone, set by the module when the part joins
// it. A copy of a part is standalone until a module takes it (the copy
// starts without a link), and assigning to a part keeps the part's own.
class EngineLinkRef {
public:
    EngineLinkRef() = default;
    EngineLinkRef(const EngineLinkRef&) noexcept {}
    EngineLinkRef& operator=(const EngineLinkRef&) noexcept { return *this; }
    ~EngineLinkRef() = default;

    void bind(std::shared_ptr<EngineLink> link) { link_ = std::move(link); }
    [[nodiscard]] const EngineLink* get() const { return link_.get(); }
    [[nodiscard]] EngineHooks* hooks() const { return link_ ? link_->hooks() : nullptr; }

private:
    std::shared_ptr<EngineLink> link_;
};

// Holds the audio lock of the player attached to a link for its lifetime;
// nothing without one. The hooks are read once, so lock and unlock always
// pair on the same player.
class AudioLockGuard {
public:
    explicit AudioLockGuard(const EngineLink* link);
    explicit AudioLockGuard(const EngineLinkRef& link) : AudioLockGuard(link.get()) {}
    explicit AudioLockGuard(const std::shared_ptr<EngineLink>& link) : AudioLockGuard(link.get()) {}
    ~AudioLockGuard();
    AudioLockGuard(const AudioLockGuard&) = delete;
    AudioLockGuard& operator=(const AudioLockGuard&) = delete;

    // Tells the player to drop voices that play from this memory (nothing
    // without a player), under this guard's lock.
    void stopVoicesUsing(const void* begin, std::size_t bytes) const;

private:
    EngineHooks* hooks_;
};

} // namespace sx
