/*
 * Builds and runs the plugin side of the mix: an insert chain per effect group, the master chain,
 * and one instrument slot per module instrument. make fills a rack through slotFor. For each
 * setting, slotFor either marks the running rack's unit with the same instance id for reuse or
 * makes new instances, and it records failures in problems_. takeOver then moves the marked units
 * across by pointer. On the audio thread, chains turn the mixer's integer values into floats in
 * the shared scratch_, run each active unit in order and turn the result back. Instruments run in
 * blocks and are added into their track's buffer with their gains.
 */
#include "plugins/plugin_rack.h"

#include "plugins/plugin_catalog.h"

#include "app/errors.h"
#include "audio/scope_feed.h"
#include "audio/voice_levels.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace sx::plugins {

namespace {

constexpr float kFullScale = 32768.0f;
// The largest value a float turns back into without leaving 32 bits.
constexpr float kLargest = 2147483520.0f;

// Clamping first keeps lrintf's result inside int32_t. A plugin output of 1e9 or infinity gives
// ±2147483520.
std::int32_t toMix(float value) {
    return static_cast<std::int32_t>(std::lrintf(std::clamp(value, -kLargest, kLargest)));
}

// A meter's level (voice_levels.h): the peak of a plugin's own output over
// `frames`, full scale at most.
void raiseLevel(std::uint32_t& level, const float* first, const float* second,
                std::uint32_t frames) {
    // Both channels count toward one peak. For a one-output instrument, `second` is `first`. The
    // peak is capped at 1 before scaling, and the caller's level is only ever raised.
    float peak = 0;
    for (std::uint32_t k = 0; k < frames; ++k)
        peak = std::max({peak, std::fabs(first[k]), std::fabs(second[k])});
    const auto reached = static_cast<std::uint32_t>(std::min(peak, 1.0f) * VoiceLevels::kFullScale);
    level = std::max(level, reached);
}

} // namespace

PluginRack::PluginRack(const RackSetup& setup) : setup_(setup) {
    // The buffers are sized for the longest block, so chains and instruments never allocate while
    // running. scopeScratch_ holds one block of interleaved stereo values.
    for (auto& buffer : scratch_)
        buffer.assign(setup.maxFrames, 0.0f);
    scopeScratch_.assign(std::size_t{setup.maxFrames} * 2, 0);
}

PluginRack::~PluginRack() = default;

PluginRack::Unit* PluginRack::find(std::uint64_t id) const {
    const auto in = [&](const Chain& chain) -> Unit* {
        for (const Slot& slot : chain)
            if (slot.unit && slot.unit->id == id) return slot.unit.get();
        return nullptr;
    };
    for (const Chain& chain : groups_)
        if (Unit* unit = in(chain)) return unit;
    if (Unit* unit = in(master_)) return unit;
    for (const Slot& slot : instruments_)
        if (slot.unit && slot.unit->id == id) return slot.unit.get();
    return nullptr;
}

PluginRack::Slot PluginRack::slotFor(const PluginSettings& settings, const PluginRack* running,
                                     bool instrument) {
    Slot slot;
    // Reuse needs an identical setup. A change of rate, block length, channels or offline mode
    // makes every instance anew.
    if (running != nullptr && running->setup_ == setup_)
        if (const Unit* unit = running->find(settings.instance)) {
            // A second entry with the same id (a copied chain) gets its own.
            bool claimed = false;
            // Only the slots already built in this rack are scanned. The first settings with an id
            // take the running unit, and any later copy with that id falls through to a fresh
            // instance.
            const auto check = [&](const Slot& s) { claimed = claimed || s.reuse == unit; };
            for (const Chain& chain : groups_)
                std::for_each(chain.begin(), chain.end(), check);
            std::for_each(master_.begin(), master_.end(), check);
            std::for_each(instruments_.begin(), instruments_.end(), check);
            if (!claimed) {
                slot.reuse = unit;
                // instances_ counts units, not PluginInstances, so a dual-mono unit counts once.
                ++instances_;
                return slot;
            }
        }
    const PluginInfo* info = catalog().find(settings.uri);
    // A failure leaves the slot empty, so its chain entry passes the sound dry or its instrument
    // stays silent, and make goes on to the next settings.
    if (info == nullptr) {
        problems_.push_back({settings.uri, "The plugin " + settings.uri + " is not installed."});
        return slot;
    }
    if (instrument && (!info->midiInput || info->audioOutputs == 0)) {
        problems_.push_back(
            {settings.uri, "The plugin \"" + info->name + "\" is not an instrument."});
        return slot;
    }
    auto unit = std::make_unique<Unit>();
    unit->id = settings.instance;
    unit->bypass.store(settings.bypass, std::memory_order_relaxed);
    const InstanceSetup instanceSetup{setup_.rate, setup_.maxFrames, setup_.offline};
    // A mono-in, mono-out effect on stereo sound gets a second instance with the same settings,
    // one per channel.
    const bool dualMono =
        !instrument && setup_.stereo && info->audioInputs == 1 && info->audioOutputs == 1;
    try {
        unit->instances[0] = std::make_unique<PluginInstance>(*info, settings, instanceSetup);
        if (dualMono)
            unit->instances[1] = std::make_unique<PluginInstance>(*info, settings, instanceSetup);
    } catch (const SX_Error& error) {
        problems_.push_back({settings.uri, error.text()});
        return slot;
    }
    slot.unit = std::move(unit);
    ++instances_;
    return slot;
}

std::unique_ptr<PluginRack> PluginRack::make(const Module& module, const Song& song,
                                             const RackSetup& setup, const PluginRack* running) {
    auto rack = std::make_unique<PluginRack>(setup);
    const auto& groups = song.effectGroups().groups();
    // Groups are sized to the song's list so their indices match processGroup's `group`. The order
    // below (groups, master, instruments) decides which settings claim a shared id first.
    rack->groups_.resize(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const PluginSettings& settings : groups[g].inserts)
            rack->groups_[g].push_back(rack->slotFor(settings, running, false));
    for (const PluginSettings& settings : song.masterChain())
        rack->master_.push_back(rack->slotFor(settings, running, false));
    for (int slot = 0; slot < kSlots; ++slot)
        if (const auto& settings = module.instrument(slot).plugin())
            rack->instruments_[static_cast<std::size_t>(slot)] =
                rack->slotFor(*settings, running, true);
    return rack;
}

void PluginRack::takeFrom(Slot& slot, PluginRack& running) noexcept {
    if (slot.reuse == nullptr) return;
    const auto take = [&](Slot& from) {
        // Only pointers are compared, so `running` must be the rack that was given to make,
        // unchanged since.
        if (from.unit.get() != slot.reuse) return false;
        slot.unit = std::move(from.unit);
        return true;
    };
    const auto done = [&] {
        slot.reuse = nullptr;
        return true;
    };
    for (Chain& chain : running.groups_)
        for (Slot& from : chain)
            if (from.unit && take(from) && done()) return;
    for (Slot& from : running.master_)
        if (from.unit && take(from) && done()) return;
    for (Slot& from : running.instruments_)
        if (from.unit && take(from) && done()) return;
    // The marked unit is no longer in `running`, so the slot stays empty.
    slot.reuse = nullptr;
}

// Units that no slot claims stay in `running` and are freed along with it.
void PluginRack::takeOver(PluginRack& running) noexcept {
    for (Chain& chain : groups_)
        for (Slot& slot : chain)
            takeFrom(slot, running);
    for (Slot& slot : master_)
        takeFrom(slot, running);
    for (Slot& slot : instruments_)
        takeFrom(slot, running);
}

void PluginRack::applySettings(const Module& module, const Song& song) {
    // Settings are matched to slots by position, not by instance id, and only up to the shorter
    // list. Both instances of a dual-mono unit get the same controls.
    const auto apply = [](Slot& slot, const PluginSettings& settings) {
        if (!slot.unit) return;
        slot.unit->bypass.store(settings.bypass, std::memory_order_relaxed);
        for (auto& instance : slot.unit->instances)
            if (instance) instance->applyControls(settings);
    };
    const auto& groups = song.effectGroups().groups();
    for (std::size_t g = 0; g < groups.size() && g < groups_.size(); ++g)
        for (std::size_t i = 0; i < groups[g].inserts.size() && i < groups_[g].size(); ++i)
            apply(groups_[g][i], groups[g].inserts[i]);
    for (std::size_t i = 0; i < song.masterChain().size() && i < master_.size(); ++i)
        apply(master_[i], song.masterChain()[i]);
    for (int slot = 0; slot < kSlots; ++slot)
        if (const auto& settings = module.instrument(slot).plugin())
            apply(instruments_[static_cast<std::size_t>(slot)], *settings);
}

bool PluginRack::hasInstrument(int slot) const {
    return slot >= 0 && slot < kSlots && instruments_[static_cast<std::size_t>(slot)].unit;
}

int PluginRack::instrumentTrack(int slot) const {
    return hasInstrument(slot) ? instruments_[static_cast<std::size_t>(slot)].unit->track : -1;
}

bool PluginRack::instrumentIsStereo(int slot) const {
    return hasInstrument(slot) &&
           instruments_[static_cast<std::size_t>(slot)].unit->first()->audioOutputs() >= 2;
}

std::optional<std::string> PluginRack::saveState(std::uint64_t instanceId) const {
    const Unit* unit = find(instanceId);
    // Only the first instance's state is returned; for a dual-mono unit, that is the left
    // channel's.
    if (unit == nullptr || unit->first() == nullptr) return std::nullopt;
    return unit->first()->saveState();
}

// ---- The audio thread -------------------------------------------------------

void PluginRack::sendMidi(int slot, std::uint32_t message) {
    if (!hasInstrument(slot)) return;
    // Status sits in bits 0–7 and the data bytes in bits 8–15 and 16–23, each masked to 7 bits, so
    // 0x00403C90 becomes 90 3C 40. Statuses 0xC0–0xDF carry one data byte, giving a length of 2.
    const std::uint8_t status = message & 0xFF;
    const std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>((message >> 8) & 0x7F),
                                   static_cast<std::uint8_t>((message >> 16) & 0x7F)};
    const std::size_t length = (status & 0xE0) == 0xC0 ? 2 : 3; // program, pressure
    // If addMidi finds the buffer full, the message is dropped.
    instruments_[static_cast<std::size_t>(slot)].unit->first()->addMidi(0,
                                                                        std::span(bytes, length));
}

void PluginRack::setInstrumentMix(int slot, int track, float left, float right) {
    if (!hasInstrument(slot)) return;
    Unit& unit = *instruments_[static_cast<std::size_t>(slot)].unit;
    unit.track = track;
    unit.left = left;
    unit.right = right;
}

void PluginRack::setTransport(const Transport& transport) {
    // The chains are told the caller's fillOffset. `now` is changed only afterwards, so the
    // instruments, told last, see offset 0.
    Transport now = transport;
    const auto tell = [&](Slot& slot) {
        if (slot.unit)
            for (auto& instance : slot.unit->instances)
                if (instance) instance->setTransport(now);
    };
    for (Chain& chain : groups_)
        std::for_each(chain.begin(), chain.end(), tell);
    std::for_each(master_.begin(), master_.end(), tell);
    // Instruments run up to the tick before it: the position holds now.
    now.fillOffset = 0;
    std::for_each(instruments_.begin(), instruments_.end(), tell);
}

void PluginRack::mixInstruments(std::span<std::int32_t* const, kTracks> trackBuffers,
                                std::uint32_t offset, std::uint32_t frames,
                                std::uint32_t* trackLevels, const InstrumentScopes* scopes) {
    const std::size_t channels = setup_.stereo ? 2 : 1;
    for (Slot& slot : instruments_) {
        if (!slot.unit) continue;
        Unit& unit = *slot.unit;
        PluginInstance& instance = *unit.first();
        const std::uint32_t outputs = instance.audioOutputs();
        // Runs in pieces of at most maxFrames, the longest block an instance accepts.
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = std::min(frames - done, setup_.maxFrames);
            for (std::uint32_t i = 0; i < instance.audioInputs(); ++i)
                std::fill_n(instance.input(i), n, 0.0f);
            instance.run(n);
            std::int32_t* out = unit.track >= 0 && unit.track < static_cast<int>(kTracks)
                                    ? trackBuffers[static_cast<std::size_t>(unit.track)]
                                    : nullptr;
            if (out != nullptr && outputs > 0) {
                out += (std::size_t{offset} + done) * channels;
                const float* first = instance.output(0);
                const float* second = outputs >= 2 ? instance.output(1) : first;
                if (trackLevels != nullptr)
                    raiseLevel(trackLevels[static_cast<std::size_t>(unit.track)], first, second, n);
                // An output of 0.5 with a left gain of 0.8 adds toMix(0.5 × 0.8 × 32768) = 13107
                // to the left value.
                const float left = unit.left * kFullScale;
                const float right = unit.right * kFullScale;
                // With a scope watched, the values go through the scratch,
                // which the track's scope then reads as what was added.
                std::int32_t* added = scopes != nullptr ? scopeScratch_.data() : out;
                if (scopes != nullptr) std::fill_n(added, n * channels, 0);
                if (channels == 2) {
                    for (std::uint32_t k = 0; k < n; ++k) {
                        added[2 * k] += toMix(first[k] * left);
                        added[2 * k + 1] += toMix(second[k] * right);
                    }
                } else {
                    // On mono sound the two outputs are averaged, and only the left gain applies.
                    for (std::uint32_t k = 0; k < n; ++k)
                        added[k] += toMix((first[k] + second[k]) * 0.5f * left);
                }
                // The scratch was zeroed before it was filled, so the scope sees only this
                // instrument's part, placed at fillFrame plus the piece's start.
                if (scopes != nullptr) {
                    const std::size_t values = n * channels;
                    for (std::size_t k = 0; k < values; ++k)
                        out[k] += added[k];
                    scopes->feed.add(unit.track, scopes->fillFrame + done, {added, values});
                }
            }
            done += n;
        }
    }
}

void PluginRack::runUnit(Unit& unit, std::uint32_t n) {
    auto& left = scratch_[0];
    // On mono sound, `right` is scratch_[0] too, so both names share one buffer.
    auto& right = scratch_[setup_.stereo ? 1 : 0];
    PluginInstance& a = *unit.instances[0];
    // A dual-mono unit, made only on stereo sound: left goes through the first instance and right
    // through the second.
    if (PluginInstance* b = unit.instances[1].get()) {
        std::copy_n(left.begin(), n, a.input(0));
        std::copy_n(right.begin(), n, b->input(0));
        a.run(n);
        b->run(n);
        std::copy_n(a.output(0), n, left.begin());
        std::copy_n(b->output(0), n, right.begin());
        return;
    }
    // Inputs alternate left, right, left and so on. A one-input plugin that was not split in two
    // gets only the left.
    for (std::uint32_t i = 0; i < a.audioInputs(); ++i)
        std::copy_n((i % 2 == 0 ? left : right).begin(), n, a.input(i));
    a.run(n);
    const std::uint32_t outputs = a.audioOutputs();
    if (outputs == 0) return; // a plugin that only watches passes the sound on
    const float* first = a.output(0);
    const float* second = outputs >= 2 ? a.output(1) : first;
    // A one-output plugin on stereo writes that output to both channels. On mono, two outputs are
    // averaged.
    if (setup_.stereo) {
        std::copy_n(first, n, left.begin());
        std::copy_n(second, n, right.begin());
    } else {
        for (std::uint32_t k = 0; k < n; ++k)
            left[k] = outputs >= 2 ? (first[k] + second[k]) * 0.5f : first[k];
    }
}

void PluginRack::processChain(Chain& chain, std::int32_t* values, std::uint32_t frames) {
    const auto active = [](const Slot& slot) {
        return slot.unit && !slot.unit->bypass.load(std::memory_order_relaxed);
    };
    // Skipping the conversion keeps values exact: the float round trip is exact only up to 2^24 in
    // magnitude, and toMix clamps.
    if (std::none_of(chain.begin(), chain.end(), active)) return; // bit for bit dry
    const std::size_t channels = setup_.stereo ? 2 : 1;
    constexpr float kIn = 1.0f / kFullScale;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, setup_.maxFrames);
        std::int32_t* at = values + std::size_t{done} * channels;
        for (std::size_t c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < n; ++k)
                scratch_[c][k] = static_cast<float>(at[k * channels + c]) * kIn;
        // Units run in chain order on the same scratch, each taking the previous one's output.
        for (Slot& slot : chain)
            if (active(slot)) runUnit(*slot.unit, n);
        for (std::size_t c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < n; ++k)
                at[k * channels + c] = toMix(scratch_[c][k] * kFullScale);
        done += n;
    }
}

void PluginRack::processGroup(std::size_t group, std::int32_t* values, std::uint32_t frames) {
    // A group with no chain here leaves the values untouched.
    if (group < groups_.size()) processChain(groups_[group], values, frames);
}

void PluginRack::processMaster(std::int32_t* values, std::uint32_t frames) {
    processChain(master_, values, frames);
}

} // namespace sx::plugins
