#pragma once
// A render of a module's song as a device gets it, to hold live playback
// against.

#include "audio/pcm_convert.h"
#include "player/player.h"

#include <cstdint>
#include <vector>

namespace sx::test {

// The first `bytes` bytes of the song rendered with `settings`, as PCM with
// normal clipping (16-bit little-endian, or unsigned 8-bit).
inline std::vector<std::uint8_t> renderPcm(Module& module, const PlayerSettings& settings,
                                           bool sixteenBit, std::size_t bytes) {
    Player player;
    player.setSettingsReader([settings] { return settings; });
    player.play({.module = &module, .render = true});
    std::vector<std::int32_t> values(4096);
    std::vector<std::uint8_t> pcm;
    while (pcm.size() < bytes) {
        player.fill(values);
        const std::size_t at = pcm.size();
        pcm.resize(at + values.size() * (sixteenBit ? 2 : 1));
        if (sixteenBit)
            convertTo16(values.data(), values.size(), pcm.data() + at, kClipNormal);
        else
            convertTo8(values.data(), values.size(), pcm.data() + at, kClipNormal);
    }
    player.stop();
    pcm.resize(bytes);
    return pcm;
}

} // namespace sx::test
