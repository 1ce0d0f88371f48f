/*
 * Mixes sample voices in software and paces the player: fill cuts each output buffer at tick
 * boundaries, calls onTick there and mixes the voices in between. Each voice reads a SampleView at
 * a 16.16 fixed-point position that moves by its step every frame and wraps at its loop. start has
 * to run first: fill stays silent until start sets the effect groups, and since start leaves no
 * frames before the first tick, onTick runs before anything is mixed.
 */
#include "mixer_standin.h"

#include "app/errors.h"
#include "model/instrument.h"
#include "model/sample_data.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace sx {

TickTiming TickTiming::of(const Song& song) {
    return TickTiming{song.bpmMode(), song.tempo(),
                      static_cast<std::uint32_t>(std::max<int>(song.linesPerBeat(), 1))};
}

SampleView SampleView::of(const SampleData& sample) {
    SampleView view;
    view.left = sample.channelData(0);
    view.right = sample.stereo() ? sample.channelData(1) : nullptr;
    // No left data gives length 0, which stops any voice later started on the view.
    view.length = view.left != nullptr ? sample.length() : 0;
    view.stereo = sample.stereo() && view.right != nullptr;
    view.sixteenBit = sample.sixteenBit();
    return view;
}

void Mixer::start(const MixerSettings& settings, const TickTiming& timing, EffectGroupSet& groups) {
    voiceCount_ = std::clamp<std::uint32_t>(settings.voices, 1, kMaxVoices);
    stereo_ = settings.stereo;
    framesUntilTick_ = 0;
    accumulator_ = 0;
    finished_ = false;
    groups_ = &groups;
    mixingRate_ = settings.mixingRate;
    // A device picks its own rate, and the tick length below is computed from it, so setTickLength
    // has to follow.
    if (settings.useDevice) {
        if (!outputFactory_) throw SX_Error_DSound(SX_Error_DSound::NoDriver);
        output_ = outputFactory_(*this, stereo_, settings.mixingRate);
        mixingRate_ = output_->rate();
    }
    for (std::uint32_t v = 0; v < voiceCount_; ++v)
        voices_[v] = Voice{};
    active_ = true;
    setTickLength(timing);
    if (output_) output_->start(settings.bufferFrames, groups);
}

void Mixer::stop() {
    output_.reset();
    active_ = false;
}

void Mixer::startSample(int v, const SampleView& view, std::uint32_t offset,
                        std::uint32_t loopStart, std::uint32_t loopLength, std::uint32_t mode) {
    if (!valid(v)) return;
    Voice& voice = voices_[v];
    voice.view = view;
    // Looping needs the Loop flag and a loop of at least 3 frames; otherwise the voice plays to
    // the sample's end.
    voice.looping = (mode & playmode::Loop) != 0 && loopLength >= 3;
    voice.loopStart = voice.looping ? loopStart : 0;
    voice.bound =
        voice.looping ? std::min<std::int64_t>(loopStart + loopLength, view.length) : view.length;
    // An offset past the end starts at 0; positions are frames × 65536, so offset 100 is 6553600.
    voice.position = (offset < voice.bound ? offset : 0) * 65536LL;
    voice.stopped = view.length == 0;
    voice.armed = false;
}

void Mixer::startRange(int v, const SampleView& view, std::uint32_t start, std::uint32_t length,
                       bool loop) {
    if (!valid(v)) return;
    Voice& voice = voices_[v];
    voice.view = view;
    voice.looping = loop;
    voice.loopStart = start;
    voice.bound = std::min<std::int64_t>(std::int64_t{start} + length, view.length);
    voice.position = std::int64_t{start} * 65536;
    voice.stopped = voice.bound <= start;
}

void Mixer::setVolumePan(int v, int volume, int pan) {
    if (!valid(v)) return;
    voices_[v].volume = volume;
    voices_[v].pan = pan;
}

void Mixer::setFrequency(int v, std::int64_t hz) {
    if (!valid(v)) return;
    // A rate outside 1..65535 Hz stops the voice instead of setting a step.
    if (hz < 1 || hz > 65535) {
        haltVoice(v);
        return;
    }
    const std::uint32_t f = static_cast<std::uint32_t>(hz);
    // The step is hz / mixing rate in 16.16, split into whole and remainder parts: 22050 Hz at
    // 44100 gives 32768, half a frame per output frame. A step of 0 would never move, so the voice
    // stops.
    const std::int64_t step =
        std::int64_t{f / mixingRate_} * 65536 + ((f % mixingRate_) * 65536ULL) / mixingRate_;
    voices_[v].step = step;
    if (step == 0) voices_[v].stopped = true;
}

void Mixer::haltVoice(int v) {
    if (valid(v)) voices_[v].stopped = true;
}

void Mixer::setWaveform(int v, const std::int8_t* data, std::uint32_t bytes) {
    if (!valid(v)) return;
    Voice& voice = voices_[v];
    voice.view = SampleView{reinterpret_cast<const std::byte*>(data), nullptr, bytes, false, false};
    voice.bound = bytes;
    voice.loopStart = 0;
    voice.looping = true;
    // A new waveform keeps the running position unless armWaveformStart asked for a restart; the
    // arming is used once.
    if (voice.armed) voice.position = 0;
    voice.armed = false;
    voice.stopped = bytes == 0;
}

void Mixer::armWaveformStart(int v) {
    if (valid(v)) voices_[v].armed = true;
}

void Mixer::setPosition(int v, std::int32_t frame) {
    if (!valid(v) || voices_[v].stopped || frame < 0 || frame >= voices_[v].bound) return;
    voices_[v].position = std::int64_t{frame} * 65536;
}

void Mixer::movePosition(int v, std::int32_t delta) {
    if (!valid(v) || voices_[v].stopped) return;
    // The move is in whole frames and keeps the fraction; a move that would leave the sample is
    // ignored.
    const std::int64_t p = voices_[v].position / 65536 + delta;
    if (p >= 0 && p < voices_[v].bound)
        voices_[v].position = p * 65536 + (voices_[v].position & 0xFFFF);
}

void Mixer::stopVoicesUsing(const void* begin, std::size_t bytes) {
    const auto* b = static_cast<const std::byte*>(begin);
    for (std::uint32_t v = 0; v < voiceCount_; ++v) {
        const SampleView& view = voices_[v].view;
        const std::size_t width = view.sixteenBit ? 2 : 1;
        for (const std::byte* data : {view.left, view.right}) {
            if (data == nullptr) continue;
            // The byte ranges overlap; 16-bit data spans twice its length in bytes.
            if (data < b + bytes && b < data + view.length * width) voices_[v].stopped = true;
        }
    }
}

std::uint16_t Mixer::noteRate(int note, int finetune) {
    // Note 0's rate, shifted by finetune, is multiplied by the equal-tempered semitone ratio once
    // per note above it, so note 12 gives twice note 0.
    double rate = (finetune * 7.778532836) + 1046.502261;
    for (int n = 0; n < std::clamp(note, 0, 71); ++n)
        rate *= 1.059463094;
    return static_cast<std::uint16_t>(rate);
}

std::uint32_t Mixer::rateForNote(int code, const Instrument& instrument) {
    if (code >= 1 && code <= 72) return noteRate(code - 1, instrument.finetune());
    switch (code) {
    case 129:
        return instrument.effectiveRate();
    case 130:
        return 11025;
    case 131:
        return 22050;
    case 132:
        return 44100;
    default:
        return 0;
    }
}

void Mixer::setTickLength(const TickTiming& timing) {
    const std::uint32_t tempo = std::max<std::uint32_t>(timing.tempo, 1);
    if (timing.bpmMode) {
        const std::uint32_t lpb = std::max<std::uint32_t>(timing.linesPerBeat, 1);
        // BPM mode keeps frames per tick in 16.16: at 44100 Hz, tempo 125 and 4 lines per beat, x
        // is 57802750, which is 881 frames and a fraction of 65534, so nearly every tick comes to
        // 882 frames.
        const std::uint32_t x = ((mixingRate_ * 65536U) / (tempo * lpb)) * 10U;
        framesPerTick_ = x >> 16;
        tickFraction_ = x & 0xFFFF;
    } else {
        framesPerTick_ =
            static_cast<std::uint32_t>((std::uint64_t{474326 / tempo} * mixingRate_) / 715909);
        tickFraction_ = 0;
    }
}

void Mixer::fill(std::span<std::int32_t> output) {
    // The buffer is cleared first, so an unstarted mixer, a finished song or voices that end leave
    // silence.
    std::fill(output.begin(), output.end(), 0);
    if (groups_ == nullptr) return;
    if (output.data() == nullptr) {
        onOutputGone();
        return;
    }
    const std::uint32_t channels = stereo_ ? 2 : 1;
    std::int32_t* out = output.data();
    std::uint32_t remaining = static_cast<std::uint32_t>(output.size() / channels);
    std::lock_guard lock(*lock_);
    std::uint32_t done = 0;
    while (!finished_ && remaining > 0) {
        if (framesUntilTick_ > 0) {
            const std::uint32_t chunk = std::min(framesUntilTick_, remaining);
            mix(out + std::size_t{done} * channels, chunk);
            remaining -= chunk;
            done += chunk;
            framesUntilTick_ -= chunk;
        }
        if (framesUntilTick_ == 0) {
            // tickOffset_ is how many frames of this buffer came before the tick.
            tickOffset_ = done;
            onTick();
            // The fraction carries: when the accumulator's low 16 bits plus the fraction pass
            // 65535, this tick is one frame longer.
            if ((accumulator_ & 0xFFFF) + tickFraction_ > 65535) framesUntilTick_ += 1;
            accumulator_ += tickFraction_;
            framesUntilTick_ += framesPerTick_;
            if (finished_) break;
        }
    }
}

void Mixer::mix(std::int32_t* out, std::uint32_t frames) {
    const std::uint32_t channels = stereo_ ? 2 : 1;
    for (std::uint32_t v = 0; v < voiceCount_; ++v) {
        Voice& voice = voices_[v];
        if (voice.stopped || voice.volume == 0) {
            // A voice at volume 0 still moves on, so raising its volume later resumes where the
            // sample has got to.
            if (!voice.stopped) voice.position += voice.step * frames; // advance silently
            continue;
        }
        // Pan runs -16..16: at 0 each side gets volume × 16, and at -16 all of it goes left. With
        // the divisor 127 × 32, a centred stereo voice is half as loud per side as a mono one, and
        // every voice is divided by the voice count.
        const int gainLeft = voice.volume * (16 - voice.pan);
        const int gainRight = voice.volume * (16 + voice.pan);
        for (std::uint32_t f = 0; f < frames; ++f) {
            std::int64_t index = voice.position >> 16;
            if (index >= voice.bound) {
                if (!voice.looping || voice.bound <= voice.loopStart) {
                    voice.stopped = true;
                    break;
                }
                const std::int64_t length = voice.bound - voice.loopStart;
                // Past the loop's end, whole loop lengths are taken off: loop 100..200 at index
                // 250 goes back one length to 150.
                voice.position -= ((index - voice.loopStart) / length) * length * 65536;
                index = voice.position >> 16;
            }
            // 8-bit samples are scaled by 256 to the 16-bit range.
            const std::int32_t s =
                voice.view.sixteenBit
                    ? reinterpret_cast<const std::int16_t*>(voice.view.left)[index]
                    : static_cast<std::int32_t>(
                          reinterpret_cast<const std::int8_t*>(voice.view.left)[index]) *
                          256;
            if (channels == 1) {
                out[f] += s * voice.volume / 127 / static_cast<int>(voiceCount_);
            } else {
                out[2 * f] += s * gainLeft / (127 * 32) / static_cast<int>(voiceCount_);
                out[2 * f + 1] += s * gainRight / (127 * 32) / static_cast<int>(voiceCount_);
            }
            voice.position += voice.step;
        }
    }
}

} // namespace sx
