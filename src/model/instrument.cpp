/*
 * Keeps an instrument's settings within their ranges and its loop inside the slot's sample. Member
 * setters clamp their inputs. The free setChecked functions bound a loop by the sample length
 * before handing it to the raw loop setters or to setLoopStart. MIDI channel and port changes go
 * to the attached player's hooks, if there are any.
 */
#include "model/instrument.h"

#include "model/change_notifier.h"
#include "model/engine_hooks.h"

#include <algorithm>

namespace sx {

void Instrument::setVolume(std::int64_t volume) {
    volume_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(volume, 0, 127));
}

void Instrument::setTranspose(int semitones) {
    transpose_ = static_cast<std::int16_t>(std::clamp(semitones, -128, 127));
}

void Instrument::setFinetune(int steps) {
    finetune_ = static_cast<std::int16_t>(std::clamp(steps, -8, 7));
}

void Instrument::setHold(std::int64_t hold) {
    hold_ = static_cast<std::uint16_t>(std::clamp<std::int64_t>(hold, 0, 128));
}

void Instrument::setDecay(std::int64_t decay) {
    decay_ = static_cast<std::uint16_t>(std::clamp<std::int64_t>(decay, 0, 128));
}

void Instrument::setMidiChannel(std::uint32_t channel) {
    if (channel == midiChannel_) return;
    // Listeners hear only of a switch between MIDI (nonzero) and non-MIDI (0): 0 to 3 notifies, 3
    // to 5 does not. The player hears of every change.
    const bool kindChanged = (channel == 0) != (midiChannel_ == 0);
    midiChannel_ = channel;
    if (kindChanged) notifyChange(ModelChange::Instrument, static_cast<int>(slot_));
    if (EngineHooks* hooks = link_.hooks()) hooks->midiRoutingChanged();
}

void Instrument::setMidiPort(std::uint32_t port) {
    if (port == midiPort_) return;
    midiPort_ = port;
    if (EngineHooks* hooks = link_.hooks()) hooks->midiRoutingChanged();
}

void Instrument::setLoopStart(std::uint32_t start, bool keepEnd) {
    if (!keepEnd) {
        loopStart_ = start;
        return;
    }
    // The sum is 64-bit so start plus length cannot wrap. With start 100 and length 50 the end is
    // 150: start 120 gives length 30, and start 149 clears the loop.
    const std::uint64_t end = static_cast<std::uint64_t>(loopStart_) + loopLength_;
    if (static_cast<std::uint64_t>(start) + 1 >= end) {
        clearLoop();
        return;
    }
    loopStart_ = start;
    loopLength_ = static_cast<std::uint32_t>(end - start);
}

void Instrument::clearLoop() {
    loopStart_ = 0;
    loopLength_ = 0;
    flags_ &= ~instflag::Loop;
}

void Instrument::reset() {
    // The assignment keeps link_, since EngineLinkRef's copy assignment leaves the target's own
    // link; only the slot needs saving.
    const std::uint32_t slot = slot_;
    *this = Instrument(slot);
}

void Instrument::copyFrom(const Instrument& other) {
    const std::uint32_t slot = slot_;
    *this = other;
    slot_ = slot;
}

bool Instrument::equals(const Instrument& other) const {
    return volume_ == other.volume_ && loopStart_ == other.loopStart_ &&
           loopLength_ == other.loopLength_ && transpose_ == other.transpose_ &&
           finetune_ == other.finetune_ && hold_ == other.hold_ && decay_ == other.decay_ &&
           midiChannel_ == other.midiChannel_ && midiPreset_ == other.midiPreset_ &&
           midiPort_ == other.midiPort_ && defaultFrequency_ == other.defaultFrequency_ &&
           name_ == other.name_ && flags_ == other.flags_ && envelopes_ == other.envelopes_;
}

void setCheckedLoopStart(Instrument& instrument, std::optional<std::uint32_t> sampleFrames,
                         std::uint32_t start, bool keepEnd) {
    const std::int64_t length = sampleFrames.value_or(0);
    // Signed arithmetic lets length - 4 go negative for short samples. With 100 frames, a start of
    // 97 clears the loop.
    if (!sampleFrames || static_cast<std::int64_t>(start) > length - 4) {
        instrument.clearLoop();
        return;
    }
    // A loop shorter than 4 first spans the whole sample, so keepEnd keeps the end at the sample's
    // end.
    if (instrument.loopLength() < 4) instrument.setLoopLengthRaw(*sampleFrames);
    instrument.setLoopStart(start, keepEnd);
    // This trims the loop to end at the sample: 100 frames, start 40 and length 80 give length 60.
    if (static_cast<std::int64_t>(instrument.loopStart()) + instrument.loopLength() >= length)
        instrument.setLoopLengthRaw(static_cast<std::uint32_t>(length - instrument.loopStart()));
}

void setCheckedLoopLength(Instrument& instrument, std::optional<std::uint32_t> sampleFrames,
                          std::uint32_t length) {
    if (!sampleFrames || length < 3) {
        instrument.clearLoop();
        return;
    }
    // room is never negative: with 100 frames and start 30, a length of 90 becomes 70.
    const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(*sampleFrames) -
                                                            instrument.loopStart());
    instrument.setLoopLengthRaw(static_cast<std::uint32_t>(std::min<std::int64_t>(length, room)));
}

void setCheckedLoop(Instrument& instrument, std::optional<std::uint32_t> sampleFrames,
                    std::uint32_t start, std::uint32_t length, bool turnOn) {
    const std::uint32_t total = sampleFrames.value_or(0);
    if (!sampleFrames || length < 4 || total < 4) {
        instrument.clearLoop();
        return;
    }
    // total is at least 4 here, so total - 4 does not wrap. 100 frames, start 99 and length 10
    // give start 96 and length 4.
    const std::uint32_t newStart = std::min(start, total - 4);
    instrument.setLoopStartRaw(newStart);
    instrument.setLoopLengthRaw(
        static_cast<std::uint64_t>(newStart) + length > total ? total - newStart : length);
    // turnOn only sets the flag; false leaves the flag as it was.
    if (turnOn) instrument.setFlag(instflag::Loop, true);
}

} // namespace sx
