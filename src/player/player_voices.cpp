/*
 * Starts, retriggers and updates the voice of each track. triggerNote finds the instrument, sends
 * MIDI instruments to the MIDI output, and starts all others in the mixer as a sample, a synth
 * sound or both, with fresh envelopes. On each tick, updateVoice steps the envelopes, writes rate,
 * volume and pan to the mixer and to voiceOutputs_, and then clears the one-tick pitch offsets.
 * loadInstrumentDefaults resets a track's per-note values whenever a cell names an instrument.
 */
#include "player/player.h"

#include "player/synth_runtime.h"
#include "player/track_level.h"

#include "model/module.h"
#include "model/song.h"
#include "model/synth_sound.h"

#include <algorithm>

namespace sx {

// ------------------------------------------------------------------ notes

void Player::loadInstrumentDefaults(TrackState& state, std::uint32_t instrument) const {
    if (module_ == nullptr || instrument >= static_cast<std::uint32_t>(Module::kSlots)) return;
    const Instrument& record = module_->instrument(static_cast<int>(instrument));
    // The instrument volume is capped at 127.
    state.volume = static_cast<std::uint8_t>(std::min<std::uint32_t>(record.volume(), 127));
    state.hold = record.hold();
    state.decay = record.decay();
    state.transpose = record.transpose();
    state.finetune = record.finetune();
    state.startOffset = 0;
    // The flags are cleared, which also drops any release or backwards flag set on an earlier
    // line.
    state.flags = 0;
}

void Player::triggerNote(int track, int n, std::uint32_t instrument) {
    if (track < 0 || track >= kTracks || module_ == nullptr ||
        instrument >= static_cast<std::uint32_t>(Module::kSlots))
        return;
    const Instrument& record = module_->instrument(static_cast<int>(instrument));
    SampleData* data = module_->sampleData(static_cast<int>(instrument));
    const bool hasSound = data != nullptr && (data->isSynthSound() || data->length() > 0);
    // An instrument with no sample data or synth sound, and no MIDI setting, plays nothing.
    if (!hasSound && !record.isMidi()) return;
    if (record.flag(instflag::Disabled)) {
        stopTrack(track);
        return;
    }
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    const Song& current = *song();

    // A note-off taken as a live note (line note 0): the sounding note ends,
    // or is released when its volume envelope carries it on.
    if (n < 0) {
        // On a MIDI instrument with no note sounding, a note-off does nothing.
        if (state.midiNoteSounding()) {
            midi_->noteOff(state, true);
            state.midiNote = 0;
        } else if (!record.isMidi() && !releaseEnvelopes(state.envelopes)) {
            stopTrack(track);
        }
        return;
    }

    // Notes from 0x80 up are not transposed. Transposed notes are folded by octaves into 0..127;
    // for example, 120 plus 12 gives 132, which becomes 120.
    if (n < 0x80) {
        n += current.playTranspose() + record.transpose();
        while (n > 127)
            n -= 12;
        while (n < 0)
            n += 12;
    }
    // A sounding MIDI note is ended before a new note of either kind starts.
    if (state.midiNoteSounding()) {
        midi_->noteOff(state, true);
        state.midiNote = 0;
    }
    if (record.isMidi()) {
        midi_->noteOn(track, state, n, record);
        state.midiInstrument = true;
        return;
    }
    // Every note plays at its own pitch: the pitch table holds all 127.
    if (static_cast<std::uint32_t>(track) >= channelCount_) return;

    state.latchedDecay = state.decay;
    state.fadeStep = 0;
    state.vibratoPhase = 0;
    // rateForNote takes the note plus one.
    state.frequency = static_cast<std::int32_t>(Mixer::rateForNote(n + 1, record));
    state.midiInstrument = false;
    startEnvelopes(state.envelopes, record.envelopes());

    const SynthSound* synth = data->isSynthSound() ? static_cast<const SynthSound*>(data) : nullptr;
    if (synth != nullptr) {
        // The waveform start is armed only when the track was not already synthetic.
        if (state.soundKind != soundkind::Synthetic) mixer_.armWaveformStart(track);
        state.soundKind = synth->isHybrid() ? soundkind::Hybrid : soundkind::Synthetic;
    } else {
        state.soundKind = soundkind::Sampled;
    }

    // Sampled and hybrid sounds start the sample; purely synthetic ones do not.
    if (state.soundKind != soundkind::Synthetic) {
        std::uint32_t mode = 0;
        if (record.flag(instflag::Loop)) mode |= playmode::Loop;
        if (state.flags & trackflag::PlayBackwards) mode |= playmode::Backwards;
        if (record.flag(instflag::PingPong)) mode |= playmode::PingPong;
        // The start offset counts bytes of one channel's data.
        const std::uint32_t offset = state.startOffset / data->bytesPerFrameAndChannel();
        mixer_.startSample(track, SampleView::of(*data), offset, record.loopStart(),
                           record.loopLength(), mode);
    }
    // The watch is flagged when this is the module's current instrument.
    updateWatch(track, module_->currentInstrument() == static_cast<int>(instrument));
    if (synth != nullptr) synthStart(*this, track, state, *synth, n);
}

void Player::retriggerNote(int track) {
    if (track < 0 || track >= kTracks) return;
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    if (state.lineNote == 0) return;
    // A retrigger while a hold is running lengthens the hold by the ticks already gone in this
    // line; otherwise it restarts the hold from the track's value.
    if (state.holdCounter >= 0)
        state.holdCounter += tick_;
    else
        state.holdCounter = state.hold != 0 ? static_cast<std::int32_t>(state.hold) : -1;
    triggerNote(track, state.lineNote - 1, state.instrument);
}

void Player::updateVoice(int track) {
    if (track < 0 || track >= kTracks) return;
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    // Held-off tracks, which are disabled or driven by MIDI or a plugin, get no mixer update.
    if (state.state != trackstate::Normal) return;
    const EnvelopeTick envelope = stepEnvelopes(state.envelopes);
    if (envelope.silent) {
        // The fade-out has reached silence: the note is over.
        state.envelopes.active = false;
        state.soundKind = soundkind::Sampled;
        mixer_.stopVoice(track);
        return;
    }
    const std::int64_t rate =
        state.soundKind != soundkind::Sampled ? synthRate(*this, track, state) : state.frequency;
    VoiceOutput& output = voiceOutputs_[static_cast<std::size_t>(track)];
    output.rate = shiftedRate(rate + state.arpeggioOffset + state.pitchOffset, envelope.pitch);
    mixer_.setFrequency(track, output.rate);
    int volume = state.volume;
    // The override is stored plus one and applies to one tick only; for example, 65 plays at
    // volume 64.
    if (state.volumeOverride != 0) {
        volume = state.volumeOverride - 1;
        state.volumeOverride = 0;
    }
    const Song& current = *song();
    // Without envelopes the scale is whole and this is the level in volume
    // steps.
    const auto scaled =
        static_cast<int>(std::int64_t{trackLevel(current, track, volume)} * envelope.volume /
                         (EnvelopeTick::kVolumeScale * kTrackLevelUnit));
    output.volume = scaled;
    output.pan = envelopePan(current.trackPan(track), envelope.panning);
    mixer_.setVolumePan(track, scaled, output.pan);
    // These offsets last one tick, so the commands that set them must set them again on every
    // tick.
    state.arpeggioOffset = 0;
    state.pitchOffset = 0;
}

} // namespace sx
