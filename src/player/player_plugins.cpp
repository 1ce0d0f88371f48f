/*
 * Connects the player to a plugin rack. It builds a rack from the current song and output setup,
 * swaps it in under the audio lock, and points the mixer and the plugin MIDI translator at it only
 * while it has something to run. A note on a track whose instrument slot is a plugin goes to that
 * slot as a MIDI note-on or note-off, and the track's level and pan become the instrument's mix
 * gains. On each tick, updateTransport gives the rack a tempo and bar position worked out from the
 * mixer's tick length, then advances a running frame count.
 */
#include "player/player_plugins.h"

#include "player/player.h"
#include "player/track_level.h"

#include "plugins/plugin_rack.h"

#include "model/module.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace sx {

void PluginInstrumentMidi::send(const TrackState& state, std::uint32_t message) {
    // Messages are dropped while no rack is set.
    if (rack_ != nullptr) rack_->sendMidi(state.pluginSlot, message);
}

MidiChannelCommands::ChannelMemory& PluginInstrumentMidi::memoryOf(const TrackState& state) {
    // Slot numbers past the array share its last entry instead of reading beyond it; for example,
    // slot 70 uses entry 62.
    return memory_[std::min<std::size_t>(state.pluginSlot, kSlots - 1)];
}

// ------------------------------------------------------------ the rack

bool Player::pluginsRunning() const {
    return rack_ && !rack_->empty();
}

void Player::makePlugins(bool render) {
    if (withoutPlugins_) return;
    const Song& current = *song();
    plugins::RackSetup setup;
    // The mixer's rate is used while it runs, and the output rate otherwise.
    setup.rate = mixer_.active() ? mixer_.mixingRate() : outputRate_;
    // The block length is the buffer size held between 64 and kMaxPluginBlock frames; for example,
    // a 32-frame buffer gives 64.
    setup.maxFrames = std::clamp<std::uint32_t>(bufferSize_, 64, kMaxPluginBlock);
    setup.stereo = current.flag(songflag::Stereo);
    setup.offline = render;
    // The rack in use, or null, is passed to make together with the setup.
    installRack(plugins::PluginRack::make(*module_, current, setup, rack_.get()));
}

void Player::installRack(std::unique_ptr<plugins::PluginRack> next) {
    // What runs of the old rack is moved over under the lock; the old
    // rack, and what it kept, go after it.
    {
        std::lock_guard audio(audioLock());
        // takeOver runs before the swap, while both racks still exist; after the swap, `next`
        // holds the old rack.
        if (next && rack_) next->takeOver(*rack_);
        rack_.swap(next);
        const bool runs = rack_ && !rack_->empty();
        // An empty rack is kept in rack_, but neither the mixer nor the MIDI translator is given
        // it.
        mixer_.setPluginStage(runs ? rack_.get() : nullptr);
        pluginMidi_.setRack(runs ? rack_.get() : nullptr);
    }
    if (rack_ && module_ != nullptr) rack_->applySettings(*module_, *song());
    // The old rack is destroyed here, after the lock is released, so the audio thread does not
    // wait on its teardown.
    next.reset();
}

void Player::pluginsChanged(Module& module) {
    // Only the module being played, with a song loaded and the mixer active, rebuilds its rack;
    // render_ carries over the offline mode.
    if (!mixer_.active() || &module != module_ || song() == nullptr) return;
    makePlugins(render_);
}

std::optional<std::string> Player::pluginState(std::uint64_t instance) const {
    return rack_ ? rack_->saveState(instance) : std::nullopt;
}

std::vector<plugins::RackProblem> Player::pluginProblems() const {
    return rack_ ? rack_->problems() : std::vector<plugins::RackProblem>{};
}

// ------------------------------------------------------------ notes

void Player::pluginNoteOn(int track, TrackState& state, int n, std::uint32_t instrument) {
    // Any plugin note the track still holds is ended first, so each track sounds at most one note
    // on its plugin.
    pluginNoteOff(state);
    // What the track played before (a sampled note) ends.
    if (!state.pluginInstrument) mixer_.stopVoice(track);
    state.pluginInstrument = true;
    state.midiInstrument = false;
    state.midiChannel = 0;
    state.soundKind = soundkind::Sampled;
    state.pluginSlot = static_cast<std::uint8_t>(instrument);
    const auto slot = static_cast<int>(instrument);
    // The track is switched to the plugin even when nothing can be sent; notes outside 0..127 send
    // no message.
    if (!rack_ || !rack_->hasInstrument(slot) || n < 0 || n >= 0x80) return;
    pluginMidi_.selectProgram(state, module_->instrument(slot));
    const int velocity = std::min<int>(state.volume, 127);
    // The mix is zeroed first, and updatePluginVoice then sets real gains only if the rack reports
    // this track as the instrument's track.
    rack_->setInstrumentMix(slot, track, 0, 0);
    updatePluginVoice(track, state);
    // A volume of 0 sends no note-on and leaves pluginNote at 0, so no note-off follows.
    if (velocity == 0) return;
    rack_->sendMidi(slot, MidiChannelCommands::pack(0x90, static_cast<std::uint8_t>(n),
                                                    static_cast<std::uint8_t>(velocity)));
    // The note is stored plus one so that 0 means silence; for example, note 60 is stored as 61,
    // and pluginNoteOff sends 60.
    state.pluginNote = static_cast<std::uint8_t>(n + 1);
}

void Player::pluginNoteOff(TrackState& state) {
    if (state.pluginNote == 0) return;
    if (rack_)
        rack_->sendMidi(
            state.pluginSlot,
            MidiChannelCommands::pack(0x80, static_cast<std::uint8_t>(state.pluginNote - 1), 0));
    // The note is cleared even without a rack, so a later rack never gets a stale note-off.
    state.pluginNote = 0;
}

void Player::updatePluginVoice(int track, const TrackState& state) {
    if (!rack_ || rack_->instrumentTrack(state.pluginSlot) != track) return;
    const Song& current = *song();
    // The note's volume went to the plugin as its velocity: the sound is
    // mixed at the track's and the song's volume, at the track's pan.
    const int volume = trackLevel(current, track, 127) / kTrackLevelUnit;
    const Mixer::VoiceGains gains = mixer_.voiceGains(volume, current.trackPan(track),
                                                      rack_->instrumentIsStereo(state.pluginSlot));
    rack_->setInstrumentMix(state.pluginSlot, track, gains.left, gains.right);
}

void Player::releasePluginNotes() {
    for (TrackState& state : tracks_)
        pluginNoteOff(state);
}

void Player::updateTransport() {
    if (!rack_) return;
    const Song& current = *song();
    // The tick fraction is in 65536ths of a frame; for example, 882 frames with a fraction of
    // 32768 gives 882.5.
    const double framesPerTick =
        mixer_.framesPerTick() + static_cast<double>(mixer_.tickFraction()) / 65536.0;
    // Ticks per line and lines per beat count as at least 1, and a beat is never shorter than one
    // frame, so the divisions below cannot be by zero.
    const double framesPerBeat = std::max(framesPerTick * std::max<int>(current.ticksPerLine(), 1) *
                                              std::max<int>(current.linesPerBeat(), 1),
                                          1.0);
    plugins::Transport transport;
    // For example, at a 44100 rate with 22050 frames per beat, this gives 120 beats per minute.
    transport.beatsPerMinute = 60.0 * mixer_.mixingRate() / framesPerBeat;
    transport.frame = static_cast<std::int64_t>(transportFrames_);
    const double beats = transportFrames_ / framesPerBeat;
    transport.bar = std::floor(beats / transport.beatsPerBar);
    transport.barBeat = beats - transport.bar * transport.beatsPerBar;
    transport.rolling = playing_;
    transport.fillOffset = mixer_.sliceFrames();
    rack_->setTransport(transport);
    // The count advances after the transport is sent, so frame marks the start of the tick just
    // reported.
    transportFrames_ += framesPerTick;
}

} // namespace sx
