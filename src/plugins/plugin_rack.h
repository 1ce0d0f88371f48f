#pragma once
// Everything a player runs of a song's plugins: the insert chain of every
// effect group, the master chain and the plugin instruments, as the
// mixer's PluginStage.
//
// A rack is made off the audio thread for one song (make), taking over the
// running instances of the rack it replaces where the song's settings are
// still played by them (same instance id), so that an edit of one chain
// leaves the others ringing. The player swaps it in under the audio lock
// (takeOver, which only moves pointers) and frees the old one after.
// Control values and bypass reach running instances through atomics
// (applySettings), at any time.
//
// A plugin that is not installed, or cannot be made, has no instance: its
// chain entry passes the sound on dry and its instrument is silent; the
// settings stay in the song as they were.

#include "plugins/plugin_instance.h"

#include "audio/plugin_stage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sx {
class Module;
class Song;
} // namespace sx

namespace sx::plugins {

struct RackSetup {
    double rate = 44100;
    std::uint32_t maxFrames = 4096; // the longest block any plugin runs
    bool stereo = true;
    bool offline = false; // a render (see InstanceSetup)
    bool operator==(const RackSetup&) const = default;
};

// What could not be made, for a status line or the command line.
struct RackProblem {
    std::string uri;
    std::string message;
};

class PluginRack final : public PluginStage {
public:
    static constexpr int kSlots = 63;

    // The rack for `song` of `module` (its groups' chains and master chain)
    // and the module's plugin instruments. With `running`, its instances
    // that still play the same settings are marked for takeOver instead of
    // being made again. Runs on the main thread (or a render's); makes new
    // instances, which may take a while.
    static std::unique_ptr<PluginRack> make(const Module& module, const Song& song,
                                            const RackSetup& setup,
                                            const PluginRack* running = nullptr);
    // An empty rack; make() fills one.
    explicit PluginRack(const RackSetup& setup);
    ~PluginRack();

    // Under the audio lock: moves the instances marked in make out of
    // `running` (which keeps what it does not give).
    void takeOver(PluginRack& running) noexcept;
    // Control values and bypass of every running instance, from the song.
    void applySettings(const Module& module, const Song& song);

    [[nodiscard]] const RackSetup& setup() const { return setup_; }
    [[nodiscard]] const std::vector<RackProblem>& problems() const { return problems_; }
    // Whether anything runs at all (an empty rack need not be installed).
    [[nodiscard]] bool empty() const { return instances_ == 0; }
    [[nodiscard]] bool hasInstrument(int slot) const;
    // The track the instrument's sound goes to (-1: none), and whether it
    // gives two channels.
    [[nodiscard]] int instrumentTrack(int slot) const;
    [[nodiscard]] bool instrumentIsStereo(int slot) const;

    // ---- The audio thread (inside fill) -----------------------------------
    // A MIDI message to the instrument of `slot`, at the start of its next
    // run (the tick's frame).
    void sendMidi(int slot, std::uint32_t message);
    // Which track's level, pan and group the instrument's sound takes
    // (-1: none yet), and the gains that go with them.
    void setInstrumentMix(int slot, int track, float left, float right);
    void setTransport(const Transport& transport);

    // PluginStage.
    void mixInstruments(std::span<std::int32_t* const, kTracks> trackBuffers, std::uint32_t offset,
                        std::uint32_t frames, std::uint32_t* trackLevels,
                        const InstrumentScopes* scopes) override;
    void processGroup(std::size_t group, std::int32_t* values, std::uint32_t frames) override;
    void processMaster(std::int32_t* values, std::uint32_t frames) override;

    // ---- The main thread ---------------------------------------------------
    // The state of the running instance that plays these settings, or none
    // when no instance does (PluginSettings::state).
    [[nodiscard]] std::optional<std::string> saveState(std::uint64_t instanceId) const;

private:
    // One plugin of a chain or one instrument: one instance, or two for a
    // mono effect on stereo sound (one per channel).
    struct Unit {
        std::uint64_t id = 0;
        std::array<std::unique_ptr<PluginInstance>, 2> instances;
        std::atomic<bool> bypass{false};
        // The instrument's destination.
        int track = -1;
        float left = 0;
        float right = 0;
        [[nodiscard]] PluginInstance* first() const { return instances[0].get(); }
    };
    struct Slot {
        std::unique_ptr<Unit> unit;
        const Unit* reuse = nullptr; // the running rack's unit to take over
    };
    using Chain = std::vector<Slot>;

    Slot slotFor(const PluginSettings& settings, const PluginRack* running, bool instrument);
    void processChain(Chain& chain, std::int32_t* values, std::uint32_t frames);
    void runUnit(Unit& unit, std::uint32_t frames);
    [[nodiscard]] Unit* find(std::uint64_t id) const;
    static void takeFrom(Slot& slot, PluginRack& running) noexcept;

    RackSetup setup_;
    std::vector<Chain> groups_;
    Chain master_;
    std::array<Slot, kSlots> instruments_;
    std::vector<RackProblem> problems_;
    std::size_t instances_ = 0;
    // Scratch for a chain: one buffer per channel.
    std::array<std::vector<float>, 2> scratch_;
    // An instrument's added values, for its track's scope (interleaved).
    std::vector<std::int32_t> scopeScratch_;
};

} // namespace sx::plugins
