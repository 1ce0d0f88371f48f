#pragma once
// The one LV2 world of the process (lilv): every installed plugin's
// description, read once, and the URID map that plugins and we share.
//
// lilv is not thread-safe: every use of the world goes through lock(),
// never on the audio thread (which only runs instances). The URID map has
// a lock of its own, because plugins map URIs from any thread (mostly when
// they are made).

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

namespace sx::plugins {

// The URIDs the host itself reads and writes.
struct HostUrids {
    LV2_URID atomChunk, atomSequence, atomObject, atomBlank, atomFloat, atomDouble, atomInt,
        atomLong, atomEventTransfer, midiEvent, timePosition, timeFrame, timeSpeed,
        timeBeatsPerMinute, timeBar, timeBarBeat, timeBeatsPerBar, timeBeatUnit, maxBlockLength,
        minBlockLength, nominalBlockLength, sampleRate, logError, logWarning;
};

class PluginWorld {
public:
    // The world, made and filled (LV2_PATH, else the standard folders) on
    // first use.
    static PluginWorld& instance();
    PluginWorld(const PluginWorld&) = delete;
    PluginWorld& operator=(const PluginWorld&) = delete;

    // Hold while calling lilv on the world or its plugins.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    [[nodiscard]] LilvWorld* world() const { return world_; }
    [[nodiscard]] const LilvPlugin* plugin(std::string_view uri) const;

    // urid:map and urid:unmap, handed to plugins.
    LV2_URID map(const char* uri);
    [[nodiscard]] const char* unmap(LV2_URID id);
    [[nodiscard]] LV2_URID_Map* mapFeature() { return &map_; }
    [[nodiscard]] LV2_URID_Unmap* unmapFeature() { return &unmap_; }
    [[nodiscard]] const HostUrids& urids() const { return urids_; }

    // A node of the world for a URI, kept for the process's life.
    [[nodiscard]] const LilvNode* node(const char* uri);

private:
    PluginWorld();
    ~PluginWorld();

    std::mutex mutex_;
    LilvWorld* world_ = nullptr;
    std::mutex mapMutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::deque<std::string> uris_; // index id - 1; a deque keeps the texts in place
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    HostUrids urids_{};
    std::unordered_map<std::string, LilvNode*> nodes_;
};

} // namespace sx::plugins
