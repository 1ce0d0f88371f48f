#pragma once
// What plugins add to the mixer's fill (src/plugins implements it; the
// player hands one to the mixer under the audio lock). Every call runs
// inside fill: nothing here may allocate, free or wait.
//
// Order within a fill: the instruments' sound is added into the group
// buffers piece by piece, like the voices (so that notes started at a tick
// begin at the tick); each group's chain runs over its buffer after its
// echo and separation (group 0's over the sum, after its own); the master
// chain runs last over the output, before it is converted.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sx {

class ScopeFeed;

// Where the instruments' sound goes for their tracks' scopes, while a scope
// is watched: `fillFrame` is the fill's frame at mixInstruments' `offset`.
struct InstrumentScopes {
    ScopeFeed& feed;
    std::uint32_t fillFrame;
};

class PluginStage {
public:
    static constexpr std::size_t kTracks = 64;

    // Adds the plugin instruments' next `frames` frames at `offset` frames
    // into the slice: track t's sound goes to trackBuffers[t] (its group's
    // buffer for this slice) + offset frames. With `trackLevels` (meters
    // shown), raises trackLevels[t] to the peak of the plugin's own output
    // on track t, as a voice's level is measured (voice_levels.h). With
    // `scopes`, what each instrument added goes to its track's scope too.
    virtual void mixInstruments(std::span<std::int32_t* const, kTracks> trackBuffers,
                                std::uint32_t offset, std::uint32_t frames,
                                std::uint32_t* trackLevels, const InstrumentScopes* scopes) = 0;
    // Group `group`'s insert chain over `frames` frames of `values`.
    virtual void processGroup(std::size_t group, std::int32_t* values, std::uint32_t frames) = 0;
    // The master chain over the fill's output.
    virtual void processMaster(std::int32_t* values, std::uint32_t frames) = 0;

protected:
    ~PluginStage() = default;
};

} // namespace sx
