/*
 * Interprets a synth sound's two byte programs for a track once per tick and turns the result into
 * its volume and playing rate. synthStart resets the track's synth state when a note begins, and
 * synthRelease points the volume program at the latched decay position. synthRate then runs each
 * tick: the volume program and envelope at the volume speed, the pitch slide and waveform program
 * at the waveform speed, then arpeggio, vibrato and bend on the rate. Both programs share the
 * SynthState, and each can move the other's position.
 */
#include "player/synth_runtime.h"

#include "player/command_support.h"
#include "player/player.h"
#include "player/track_state.h"

#include "model/module.h"
#include "model/synth_sound.h"

#include <algorithm>
#include <string_view>

namespace sx {

namespace {

constexpr std::string_view kHybridWaveZero = "Invalid hybrid sound: Wave number 0 referenced.";
constexpr std::string_view kMissingWave = "Invalid synth sound: A non-existent wave referenced.";
constexpr std::string_view kInfiniteLoop = "Invalid synth sound: An infinite loop occurred.";

constexpr std::uint32_t kProgramSize = SynthSound::kProgramSize;
// A program step fetches at most this many bytes.
constexpr int kFetchLimit = 127;
constexpr std::int32_t kMaxSynthVolume = 64;
constexpr std::int64_t kClock = 3579545;
constexpr std::int64_t kMinPeriod = 113;

// One report between two stops; the player thread has no windows (and must
// not allocate), so the text is left for the main thread to post.
void report(Player& player, const std::string_view& text) {
    // A marker already set means a fault was reported since the last stop, so only the first fault
    // is passed on.
    std::uint8_t& marker = player.synthErrorMarker();
    if (marker != 0) return;
    // Compared by address, so text must be one of the constants above and not a copy of their
    // characters.
    marker = &text == &kHybridWaveZero ? 3 : 2;
    // Passes the address on; the constants' static storage keeps it valid for the main thread.
    player.warn(&text);
}

// Reads the program byte at `position` and moves past it. A position at or
// beyond the program's end ends the step: it is reported as a loop that
// never reached a proper end, and the position stays there.
class ProgramReader {
public:
    // position refers to the SynthState field, so what the reader consumes stays consumed for the
    // next tick.
    ProgramReader(Player& player, const SynthSound::Program& program, std::uint32_t& position)
        : player_(player), program_(program), position_(position) {}

    // False when the step must end without a byte.
    bool next(std::uint8_t& byte) {
        // Example: FE 00 at position 0 jumps back to itself, and after 127 fetches the step is
        // reported as an infinite loop.
        if (fetches_ == kFetchLimit || position_ >= kProgramSize) {
            report(player_, kInfiniteLoop);
            // Clamped to the end, so later steps of a program that ran off its end stop at once
            // without reading past it.
            position_ = std::min(position_, kProgramSize);
            return false;
        }
        ++fetches_;
        byte = program_[position_++];
        return true;
    }
    // An operand does not count as a fetch of its own.
    bool operand(std::uint8_t& byte) {
        // An operand missing at the end reports the same fault; the position is already at the
        // end.
        if (position_ >= kProgramSize) {
            report(player_, kInfiniteLoop);
            return false;
        }
        byte = program_[position_++];
        return true;
    }

private:
    Player& player_;
    const SynthSound::Program& program_;
    std::uint32_t& position_;
    int fetches_ = 0;
};

// The waveform a program, envelope or vibrato names by number + 1, or null
// after reporting why it cannot be used.
const Waveform* namedWaveform(Player& player, const SynthSound& sound,
                              std::uint32_t numberPlusOne) {
    // A hybrid sound cannot use wave number 0.
    if (sound.isHybrid() && numberPlusOne == 1) {
        report(player, kHybridWaveZero);
        return nullptr;
    }
    // Every caller passes at least 1, since 0 stands for none and is tested before the call.
    const Waveform* wave = sound.waveform(numberPlusOne - 1);
    if (wave == nullptr) report(player, kMissingWave);
    return wave;
}

void runVolumeProgram(Player& player, SynthState& synth, const SynthSound& sound) {
    ProgramReader reader(player, sound.volumeProgram(), synth.volumePosition);
    std::uint8_t b = 0;
    std::uint8_t n = 0;
    // Runs commands until one sets the volume, waits, holds or is unknown; F0 and the other
    // commands that break go straight on to the next byte.
    while (reader.next(b)) {
        if (b < 0x80) {
            // Capped at 64: a byte of 0x50 (80) gives 64.
            synth.synthVolume = std::min<std::int32_t>(b, kMaxSynthVolume);
            return;
        }
        switch (b) {
        case 0xF0:
            if (!reader.operand(n)) return;
            synth.volumeSpeed = n;
            break;
        case 0xF1:
            if (!reader.operand(n)) return;
            synth.volumeWait = n;
            // A wait ends the step; waitOver counts it down on later volume steps.
            return;
        case 0xF2:
        case 0xF3:
            if (!reader.operand(n)) return;
            // F2 lowers the volume on each step, F3 raises it.
            synth.volumeChange = b == 0xF2 ? -n : n;
            break;
        case 0xF4:
        case 0xF5:
            if (!reader.operand(n)) return;
            // Stored plus 1, so that 0 stays free to mean no envelope.
            synth.envelopeWave = n + 1u;
            synth.envelopeLoop = b == 0xF5;
            synth.envelopePosition = 0;
            break;
        case 0xF6:
            synth.envelopeWave = 0;
            break;
        case 0xFA:
            if (!reader.operand(n)) return;
            // Moves the waveform program, which reads on from there once its wait is cleared.
            synth.waveformPosition = n;
            synth.waveformWait = 0;
            break;
        case 0xFB:
        case 0xFF:
            // Steps back onto this byte, so every later step reads it again and stops.
            --synth.volumePosition; // holds here
            return;
        case 0xFE:
            if (!reader.operand(n)) return;
            synth.volumePosition = n;
            break;
        default:
            // Any other byte ends the step without effect; the position stays past it.
            return;
        }
    }
}

void runWaveformProgram(Player& player, int track, SynthState& synth, const SynthSound& sound) {
    const SynthSound::Program& program = sound.waveformProgram();
    ProgramReader reader(player, program, synth.waveformPosition);
    std::uint8_t b = 0;
    std::uint8_t n = 0;
    while (reader.next(b)) {
        if (b < 0x80) {
            // Selecting a wave ends the step; an unusable one is reported and the track keeps its
            // current wave.
            if (const Waveform* wave = namedWaveform(player, sound, b + 1u))
                player.mixer().setWaveform(track, wave->data.data(), wave->bytes());
            return;
        }
        switch (b) {
        case 0xF0:
            if (!reader.operand(n)) return;
            synth.waveformSpeed = n;
            break;
        case 0xF1:
            if (!reader.operand(n)) return;
            synth.waveformWait = n;
            return;
        case 0xF2:
        case 0xF3:
            if (!reader.operand(n)) return;
            synth.pitchChange = b == 0xF2 ? n : -n; // a longer period is a lower pitch
            break;
        case 0xF4:
            if (!reader.operand(n)) return;
            synth.vibratoDepth = n;
            break;
        case 0xF5:
            if (!reader.operand(n)) return;
            synth.vibratoSpeed = n;
            break;
        case 0xF6:
            synth.pitchBend = 0;
            break;
        case 0xF7:
            if (!reader.operand(n)) return;
            // Stored plus 1 as for the envelope; 0 selects the built-in sine table in synthRate.
            synth.vibratoWave = n + 1u;
            break;
        case 0xFA:
            if (!reader.operand(n)) return;
            // Moves the volume program, the counterpart of FA in the volume program.
            synth.volumePosition = n;
            synth.volumeWait = 0;
            break;
        case 0xFB:
        case 0xFF:
            --synth.waveformPosition;
            return;
        case 0xFC:
            // The note offsets follow; the arpeggio plays them one per tick.
            synth.arpeggioStart = synth.arpeggioPosition = synth.waveformPosition;
            // Skips the offsets; the byte that ends them is read as the next command.
            while (synth.waveformPosition < kProgramSize && program[synth.waveformPosition] < 0x80)
                ++synth.waveformPosition;
            break;
        case 0xFE:
            if (!reader.operand(n)) return;
            synth.waveformPosition = n;
            break;
        default:
            return;
        }
    }
}

// True when a program step is due this tick.
bool stepDue(std::int32_t& counter, std::uint32_t speed) {
    // Due when the counter is below 2, then reloaded with speed. With speed 3 the counter runs 3,
    // 2, 1, so a step comes every third tick; speed 0 or 1 gives one every tick.
    const bool due = counter < 2;
    --counter;
    if (due) counter = static_cast<std::int32_t>(speed);
    return due;
}

bool waitOver(std::uint32_t& wait) {
    // A wait of 0 is over at once; otherwise it ends on the call that counts it down to 0, so a
    // wait of 3 lets two calls pass first.
    return wait == 0 || --wait == 0;
}

void volumeStep(Player& player, SynthState& synth, const SynthSound& sound) {
    if (synth.volumeChange != 0)
        synth.synthVolume = std::clamp(synth.synthVolume + synth.volumeChange, 0, kMaxSynthVolume);
    if (synth.envelopeWave != 0) {
        if (const Waveform* wave = namedWaveform(player, sound, synth.envelopeWave)) {
            // Only 128 positions are read; the &127 keeps the index in range.
            const auto value = static_cast<std::int32_t>(wave->data[synth.envelopePosition & 127]);
            // A value of -128..127 maps to 0..63: 127 gives 63 and -128 gives 0.
            synth.synthVolume = (value + 128) >> 2;
            if (++synth.envelopePosition > 127) {
                synth.envelopePosition = 0;
                // A one-shot envelope stops after its 128th value, and the volume holds at the
                // last value.
                if (!synth.envelopeLoop) synth.envelopeWave = 0;
            }
        }
    }
    // The program runs after the envelope, so a volume it sets on this step overrides the
    // envelope's.
    if (waitOver(synth.volumeWait)) runVolumeProgram(player, synth, sound);
}

} // namespace

void synthStart(Player&, int, TrackState& state, const SynthSound& sound, int note) {
    SynthState& synth = state.synth;
    // The waveform program resumes where it was only when the track asks to keep it.
    const std::uint32_t waveformPosition =
        (state.flags & trackflag::KeepWaveform) ? synth.waveformPosition : 0;
    // Volume, envelope loop and envelope position are carried across the reset; everything else
    // starts fresh.
    const std::int32_t volume = synth.synthVolume;
    const bool envelopeLoop = synth.envelopeLoop;
    const std::uint16_t envelopePosition = synth.envelopePosition;
    synth = SynthState{};
    synth.note = static_cast<std::uint8_t>(note);
    synth.waveformPosition = waveformPosition;
    synth.volumeSpeed = sound.volumeSpeed();
    synth.waveformSpeed = sound.waveformSpeed();
    synth.synthVolume = volume;
    synth.envelopeLoop = envelopeLoop;
    synth.envelopePosition = envelopePosition;
}

void synthRelease(TrackState& state) {
    // The volume program jumps to the decay position, and with no wait its next due step runs from
    // there.
    state.synth.volumePosition = state.latchedDecay;
    state.synth.volumeWait = 0;
}

std::int32_t synthRate(Player& player, int track, TrackState& state) {
    const Module* module = player.module();
    const SampleData* data =
        module != nullptr && state.instrument < static_cast<std::uint32_t>(Module::kSlots)
            ? module->sampleData(static_cast<int>(state.instrument))
            : nullptr;
    // A track whose instrument is gone or is no longer a synth sound is stopped, and its rate is
    // 0.
    if (data == nullptr || !data->isSynthSound()) {
        player.stopTrack(track); // also makes the track a sampled one
        return 0;
    }
    const auto& sound = static_cast<const SynthSound&>(*data);
    SynthState& synth = state.synth;

    if (stepDue(synth.volumeCounter, synth.volumeSpeed)) volumeStep(player, synth, sound);
    // Scales the track volume by the synth volume out of 64, plus 1: 64 and 64 give 65, and a
    // synth volume of 0 gives 1.
    state.volumeOverride = static_cast<std::uint8_t>(((synth.synthVolume * state.volume) >> 6) + 1);

    if (stepDue(synth.waveformCounter, synth.waveformSpeed)) {
        // The pitch slide builds up at the waveform speed, before the program may change it.
        if (synth.pitchChange != 0) synth.pitchBend += synth.pitchChange;
        if (waitOver(synth.waveformWait)) runWaveformProgram(player, track, synth, sound);
    }

    std::int64_t rate = state.frequency;
    const SynthSound::Program& program = sound.waveformProgram();
    // 0 means no arpeggio. Otherwise the note comes from the offset at arpeggioPosition, with the
    // track's finetune.
    if (synth.arpeggioPosition != 0 && synth.arpeggioPosition < kProgramSize) {
        const int index = command::foldNoteIndex(synth.note + program[synth.arpeggioPosition]);
        rate = Mixer::noteRate(index, state.finetune);
        ++synth.arpeggioPosition;
        // Wraps to the first offset at the end of the list or of the program.
        if (synth.arpeggioPosition >= kProgramSize || program[synth.arpeggioPosition] >= 0x80)
            synth.arpeggioPosition = synth.arpeggioStart;
    }

    std::int64_t offset = synth.pitchBend;
    if (synth.vibratoDepth != 0) {
        const Waveform* shape = nullptr;
        // Vibrato wave 0 uses the built-in sine. A named wave that cannot be used skips vibrato
        // for this tick, and its phase does not advance.
        const bool usable = synth.vibratoWave == 0 ||
                            (shape = namedWaveform(player, sound, synth.vibratoWave)) != nullptr;
        if (usable) {
            // The table has 32 entries, and the phase covers each one in 16 units.
            const std::size_t at = (synth.vibratoPhase >> 4) & 31;
            const std::int32_t value = shape != nullptr ? shape->data[at] : command::kSine[at];
            // Example: a table value of 64 at depth 128 adds 32 to the period.
            offset += value * static_cast<std::int32_t>(synth.vibratoDepth) / 256;
            synth.vibratoPhase += synth.vibratoSpeed;
        }
    }
    // Offsets act on the period, not on the rate, so a positive one lowers the pitch; the period
    // never falls below kMinPeriod.
    if (offset != 0 && rate > 0) {
        const std::int64_t period = std::max(kClock / rate + offset, kMinPeriod);
        rate = kClock / period;
    }
    return static_cast<std::int32_t>(rate);
}

} // namespace sx
