#pragma once
// Songs and renders for the tests with real plugins (Debian's lv2-examples:
// eg-amp, eg-sampler, eg-params). A test whose plugin is not installed is
// skipped, saying which.

#include "plugins/plugin_catalog.h"

#include "model/module.h"
#include "model/sample_data.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sx::test {

inline constexpr const char* kAmp = "http://lv2plug.in/plugins/eg-amp";
inline constexpr const char* kSampler = "http://lv2plug.in/plugins/eg-sampler";
inline constexpr const char* kParams = "http://lv2plug.in/plugins/eg-params";
inline constexpr const char* kMetro = "http://lv2plug.in/plugins/eg-metro";

#define SX_NEED_PLUGIN(uri)                                                                        \
    if (sx::plugins::catalog().find(uri) == nullptr)                                               \
    GTEST_SKIP() << "the LV2 plugin " << (uri)                                                     \
                 << " is not installed (Debian package lv2-examples; scripts/install-deps.sh)"

inline PluginSettings pluginOf(const char* uri, std::vector<PluginControl> controls = {}) {
    PluginSettings settings;
    settings.uri = uri;
    settings.controls = std::move(controls);
    return settings;
}

// A stereo song at speed 6: a looping 16-bit saw on slot 0, one note on
// track 0 line 0; `extraNotes` adds notes of slot 1 on track 1 every
// eighth line.
inline std::unique_ptr<Module> toneSong(bool slotOneNotes = false) {
    auto module = std::make_unique<Module>();
    Song& song = module->currentSong();
    song.setFlag(songflag::Stereo, true);
    song.setChannels(4);
    auto data = std::make_unique<SampleData>(2000, false, true);
    for (std::uint32_t f = 0; f < data->length(); ++f)
        data->setValue(f, 0, static_cast<std::int16_t>((f * 61) % 24000 - 12000));
    module->setSampleData(0, std::move(data));
    Instrument& tone = module->instrument(0);
    tone.setVolume(100);
    tone.setLoopStartRaw(0);
    tone.setLoopLengthRaw(2000);
    tone.setFlag(instflag::Loop, true);
    Block& block = *song.block(0);
    block.note(0, 0) = NoteCell{25, 1};
    if (slotOneNotes)
        for (int line = 0; line < block.lines(); line += 8)
            block.note(line, 1) = NoteCell{static_cast<std::uint8_t>(37 + line / 8), 2};
    return module;
}

// The first `frames` stereo frames of a render of the current song at
// 22050 Hz.
inline std::vector<std::int32_t> renderValues(Module& module, std::size_t frames) {
    Player player;
    PlayerSettings settings;
    settings.frequency = 1;
    settings.bufferSize = 1024;
    player.setSettingsReader([settings] { return settings; });
    player.play({.module = &module, .render = true});
    std::vector<std::int32_t> block(2048);
    std::vector<std::int32_t> values;
    while (values.size() < frames * 2) {
        player.fill(block);
        values.insert(values.end(), block.begin(), block.end());
    }
    player.stop();
    values.resize(frames * 2);
    return values;
}

inline bool silent(const std::vector<std::int32_t>& values) {
    for (const std::int32_t v : values)
        if (v != 0) return false;
    return true;
}

} // namespace sx::test
