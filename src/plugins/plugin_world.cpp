/*
 * Holds the process's single lilv world, loaded with every installed plugin's description on first
 * use. It also holds the URID map and unmap callbacks handed to plugins, and the host's own URIDs,
 * mapped at construction. map() and unmap() share one table guarded by their own mutex. node()
 * caches lilv nodes by URI.
 */
#include "plugins/plugin_world.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>

namespace sx::plugins {

PluginWorld& PluginWorld::instance() {
    // Never destroyed: plugins' libraries may still be loaded by instances
    // that static objects of other parts free at exit.
    static PluginWorld* world = new PluginWorld;
    return *world;
}

PluginWorld::PluginWorld() {
    map_.handle = this;
    // Captureless lambdas convert to the C function pointers the LV2 structs hold; the handle
    // carries the world back to them.
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<PluginWorld*>(handle)->map(uri);
    };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID id) {
        return static_cast<PluginWorld*>(handle)->unmap(id);
    };
    world_ = lilv_world_new();
    // Reads LV2_PATH when set, else the system's and the user's folders.
    lilv_world_load_all(world_);
    // The values follow HostUrids' field order, so a new field needs its map call in the same
    // position. Being mapped first, these take the lowest ids, from 1.
    urids_ = HostUrids{
        map(LV2_ATOM__Chunk),
        map(LV2_ATOM__Sequence),
        map(LV2_ATOM__Object),
        map(LV2_ATOM__Blank),
        map(LV2_ATOM__Float),
        map(LV2_ATOM__Double),
        map(LV2_ATOM__Int),
        map(LV2_ATOM__Long),
        map(LV2_ATOM__eventTransfer),
        map(LV2_MIDI__MidiEvent),
        map(LV2_TIME__Position),
        map(LV2_TIME__frame),
        map(LV2_TIME__speed),
        map(LV2_TIME__beatsPerMinute),
        map(LV2_TIME__bar),
        map(LV2_TIME__barBeat),
        map(LV2_TIME__beatsPerBar),
        map(LV2_TIME__beatUnit),
        map(LV2_BUF_SIZE__maxBlockLength),
        map(LV2_BUF_SIZE__minBlockLength),
        map(LV2_BUF_SIZE__nominalBlockLength),
        map(LV2_PARAMETERS__sampleRate),
        map(LV2_LOG__Error),
        map(LV2_LOG__Warning),
    };
}

PluginWorld::~PluginWorld() {
    // The nodes belong to the world and are freed before it.
    for (auto& [uri, node] : nodes_)
        lilv_node_free(node);
    lilv_world_free(world_);
}

const LilvPlugin* PluginWorld::plugin(std::string_view uri) const {
    // The temporary node exists only for the lookup. The plugin returned belongs to the world's
    // list, and null means no installed plugin has that URI.
    LilvNode* node = lilv_new_uri(world_, std::string(uri).c_str());
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return found;
}

const LilvNode* PluginWorld::node(const char* uri) {
    // A node is made once per URI; later calls return the cached one.
    auto [it, added] = nodes_.try_emplace(uri, nullptr);
    if (added) it->second = lilv_new_uri(world_, uri);
    return it->second;
}

LV2_URID PluginWorld::map(const char* uri) {
    std::lock_guard guard(mapMutex_);
    // Ids start at 1 because 0 means no URID in LV2: the third new URI gets 3 and is stored at
    // uris_[2].
    auto [it, added] = ids_.try_emplace(uri, 0);
    if (added) {
        uris_.emplace_back(uri);
        it->second = static_cast<LV2_URID>(uris_.size());
    }
    return it->second;
}

const char* PluginWorld::unmap(LV2_URID id) {
    std::lock_guard guard(mapMutex_);
    // Id 0, or an id not yet given, yields null. The text stays valid after the lock is released
    // because uris_ only grows.
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

} // namespace sx::plugins
