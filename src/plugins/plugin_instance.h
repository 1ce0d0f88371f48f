#pragma once
// One running LV2 plugin: made, given its state and control values and
// activated off the audio thread; run on it.
//
// Threads: the constructor, saveState and the destructor run on the main
// thread (or a render's); run, the audio buffers and the event input on the
// thread that fills. Control values may be set from any thread: they are
// atomics the next run takes. run allocates nothing and takes no lock.

#include "plugins/plugin_catalog.h"

#include "model/plugin_settings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>

namespace sx::plugins {

class WorkerQueue;
struct HostUrids;

struct InstanceSetup {
    double rate = 44100;
    // The longest block run is given (buf-size:maxBlockLength).
    std::uint32_t maxFrames = 4096;
    // Renders: every job the worker gets is finished before the next run,
    // so that the same song renders the same.
    bool offline = false;
};

// Where the music is, for plugins that follow tempo (time:Position).
struct Transport {
    double beatsPerMinute = 120;
    double beatsPerBar = 4;
    std::int64_t frame = 0; // since play started
    double bar = 0;
    double barBeat = 0;
    bool rolling = false;
    // How many frames into the fill this position holds. A chain runs over
    // the fill after all its ticks: its instances place the position there,
    // or move it on to the block they run. Instruments run piece by piece
    // as the ticks come (0).
    std::uint32_t fillOffset = 0;
    bool operator==(const Transport&) const = default;
};

class PluginInstance {
public:
    static constexpr std::size_t kEventBytes = 16384;

    // Makes the plugin `settings.uri` names (described by `info`), restores
    // its default state, then the settings' state and control values, and
    // activates it. Throws SX_Error_Misc naming the plugin when it cannot be
    // made (a feature it needs, a library that does not load).
    PluginInstance(const PluginInfo& info, const PluginSettings& settings,
                   const InstanceSetup& setup);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    [[nodiscard]] const PluginInfo& info() const { return info_; }

    // ---- Control values (any thread; the next run takes them) -------------
    // Every control the settings list, the others at their start values.
    void applyControls(const PluginSettings& settings);
    // False for no such control input.
    bool setControl(std::string_view symbol, float value);
    [[nodiscard]] float control(std::string_view symbol) const;

    // ---- The audio thread -------------------------------------------------
    [[nodiscard]] std::uint32_t audioInputs() const {
        return static_cast<std::uint32_t>(in_.size());
    }
    [[nodiscard]] std::uint32_t audioOutputs() const {
        return static_cast<std::uint32_t>(out_.size());
    }
    [[nodiscard]] float* input(std::uint32_t i) { return in_[i]; }
    [[nodiscard]] const float* output(std::uint32_t i) const { return out_[i]; }
    [[nodiscard]] bool takesMidi() const { return midiPort_ >= 0; }
    // A MIDI message for the next run, `frame` frames into it; false when
    // the event buffer is full or the plugin takes no MIDI.
    bool addMidi(std::uint32_t frame, std::span<const std::uint8_t> message);
    // The transport for the next run, sent to ports that take time:Position
    // when it differs from the last one sent, at the frame it holds for.
    void setTransport(const Transport& transport);
    // Runs `frames` frames (at most maxFrames).
    void run(std::uint32_t frames);

    // ---- State ------------------------------------------------------------
    // The plugin's state beyond its ports, as text for PluginSettings::state
    // ("" when it keeps none). May run while the audio thread runs it.
    [[nodiscard]] std::string saveState();

private:
    struct Port {
        std::uint32_t index;
        std::atomic<float> wanted;
        float base; // the value when the settings name none
    };
    void connectPorts();
    void restore(const std::string& state, bool withPortValues);
    [[nodiscard]] Port* controlPort(std::string_view symbol);
    [[nodiscard]] const Port* controlPort(std::string_view symbol) const;
    void clearEventInputs();
    // time:Position events of `position` at frame `at` of the next run.
    void writePosition(std::uint32_t at, const Transport& position);

    const PluginInfo& info_;
    InstanceSetup setup_;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    std::unique_ptr<WorkerQueue> worker_;
    std::vector<float> portValues_; // what control ports are connected to
    std::unique_ptr<Port[]> controls_;
    std::size_t controlCount_ = 0;
    std::vector<std::vector<float>> audio_; // audio and CV buffers
    std::vector<float*> in_;
    std::vector<float*> out_;
    std::vector<std::vector<std::uint64_t>> atoms_; // 8-byte aligned sequences
    std::vector<LV2_Atom_Sequence*> atomInputs_;
    std::vector<LV2_Atom_Sequence*> atomOutputs_;
    std::vector<LV2_Atom_Sequence*> positionInputs_;
    int midiPort_ = -1; // in atomInputs_
    Transport transport_;
    Transport sent_;
    bool transportPending_ = false;
    bool sentOnce_ = false;
    std::int64_t framesRun_ = 0;
    std::int64_t transportAt_ = 0; // in framesRun_'s count: where transport_ holds
    const HostUrids* urids_ = nullptr;
    LV2_Atom_Forge forge_{};
    std::vector<std::uint64_t> forgeBuffer_;
    std::int32_t maxBlock_ = 0;
    std::int32_t minBlock_ = 0;
    float rate_ = 0;
    std::vector<LV2_Options_Option> options_;
    LV2_Log_Log log_{};
    std::vector<LV2_Feature> featureStore_;
    std::vector<const LV2_Feature*> features_;
};

} // namespace sx::plugins
