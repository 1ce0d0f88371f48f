/*
 * Mixes the song's voices into the effect-group buffers and drives the song's ticks. Foreground
 * voices sit in a fixed array and background voices in a pool scanned only up to poolSpan_.
 * Control methods change a voice's fields and call selectRoutine, which picks its routine, volume
 * tables and gains. fill runs under lock_ and splits a request into slices that fit the group
 * buffers; mixSlice mixes in pieces up to each tick, then calls the client's onTick. mixVoice runs
 * a routine up to the voice's bound, and wrap loops, turns or stops the voice; volume tables are
 * built outside the lock and swapped in by installTables.
 */
#include "audio/mixer.h"

#include "app/errors.h"
#include "audio/pitch_table.h"
#include "audio/sinc_table.h"
#include "audio/voice_filters.h"
#include "model/instrument.h"
#include "model/sample_data.h"
#include "model/song.h"
#include "platform/realtime_scope.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace sx {

TickTiming TickTiming::of(const Song& song) {
    // Lines per beat below 1 count as 1.
    return TickTiming{song.bpmMode(), song.tempo(),
                      static_cast<std::uint32_t>(std::max<int>(song.linesPerBeat(), 1))};
}

SampleView SampleView::of(const SampleData& sample) {
    SampleView view;
    view.left = sample.channelData(0);
    view.right = sample.stereo() ? sample.channelData(1) : nullptr;
    // A sample without left data has length 0, and one marked stereo but lacking a second channel
    // plays as mono.
    view.length = view.left != nullptr ? sample.length() : 0;
    view.stereo = sample.stereo() && view.right != nullptr;
    view.sixteenBit = sample.sixteenBit();
    return view;
}

namespace {

MixVoice clearedVoice(int track = 0) {
    MixVoice voice;
    voice.track = static_cast<std::uint8_t>(track);
    // Stopped and waveform-armed, with the silent routine in both directions, so a first
    // setWaveform starts the voice at once.
    voice.flags = voiceflag::Stopped | voiceflag::WaveformArmed;
    voice.routine = mixRoutine(MixLayout::Silent, MixWidth::Bits8, false, false);
    voice.otherRoutine = mixRoutine(MixLayout::Silent, MixWidth::Bits8, true, false);
    return voice;
}

} // namespace

Mixer::Mixer(MixerClient* client)
    : pool_(std::make_unique<BackgroundPool>()),
      filters_(std::make_unique<VoiceFilters<kVoiceSlots>>()),
      tables_(std::make_unique<VolumeTables>()), client_(client) {
    // Each foreground voice's track is its index; pool voices all start on track 0.
    for (int v = 0; v < kMaxVoices; ++v)
        voices_[static_cast<std::size_t>(v)] = clearedVoice(v);
    pool_->fill(clearedVoice());
}

Mixer::~Mixer() {
    // The output goes first, for the same reason as in stop.
    output_.reset();
}

// ---- Lifecycle -------------------------------------------------------------

void Mixer::start(const MixerSettings& settings, const TickTiming& timing, EffectGroupSet& groups) {
    // The interpolator's tables are built here, never by a fill.
    if (settings.interpolation == Interpolation::Sinc) (void)sincTableForStep(0);
    // The device is made once and kept across later starts; when no factory is set, starting with
    // a device throws.
    if (settings.useDevice && !output_) {
        if (!outputFactory_) throw SX_Error_SoundDevice(SX_Error_SoundDevice::NoDriver);
        output_ = outputFactory_(*this, settings.stereo, settings.mixingRate);
    }
    // The voice count is clamped to 1..kMaxVoices.
    const std::uint32_t voices = std::clamp<std::uint32_t>(settings.voices, 1, kMaxVoices);
    const Levels levels{settings.mixLevel, voices, settings.stereo, settings.freePanning};
    // Null when tables for these levels are already installed. Building happens before the lock,
    // so a running fill is not held up.
    std::unique_ptr<VolumeTables> tables = tablesFor(levels);
    {
        std::lock_guard lock(lock_);
        stereo_ = settings.stereo;
        voiceCount_ = voices;
        // With zero frames until the tick, the first fill ticks at its frame 0.
        framesUntilTick_ = 0;
        tickAccumulator_ = 0;
        tickOffset_ = 0;
        finished_ = false;
        // The device's rate may differ from the one asked for. It is kept at least 1 because
        // tickOffsetMs and setFrequency divide by it.
        mixingRate_ = output_ ? output_->rate() : settings.mixingRate;
        mixingRate_ = std::max<std::uint32_t>(mixingRate_, 1);
        // Only voices below the new count are cleared. Those above it are not mixed and playable
        // does not reach them.
        for (std::uint32_t v = 0; v < voiceCount_; ++v)
            voices_[v] = clearedVoice(static_cast<int>(v));
        clearBackground();
        filters_->on.fill(false);
        // A watched voice beyond the new count is dropped.
        if (watchedVoice_ >= static_cast<int>(voiceCount_)) unwatchVoice();
        preciseVolume_ = settings.preciseVolume;
        smoothing_ = settings.smoothing;
        interpolation_ = settings.interpolation;
        groups_ = &groups;
        active_.store(true, std::memory_order_release);
        if (tables) installTables(tables, levels, false); // the voices are fresh
        // Comes after mixingRate_ is set, since the tick length is counted in frames at that rate.
        setTickLength(timing);
    }
    tables.reset(); // the tables replaced, freed outside the lock
    // Without a device the effect groups are prepared here, for fills the caller drives.
    if (output_)
        output_->start(settings.bufferFrames, groups);
    else
        prepareEffectGroups(settings.bufferFrames);
}

void Mixer::stop() {
    // The output's thread calls fill, which takes the lock: delete it first.
    output_.reset();
    std::lock_guard lock(lock_);
    active_.store(false, std::memory_order_release);
    if (watchedVoice_ >= 0) unwatchVoice();
}

void Mixer::prepareEffectGroups(std::uint32_t frames) {
    std::lock_guard lock(lock_);
    // With no groups, nothing is prepared and fill writes silence.
    if (groups_ == nullptr) return;
    processor_.prepare(*groups_, stereo_, mixingRate_, frames);
    // A piece is at most one slice of the group buffers.
    scopeBefore_.assign(std::size_t{processor_.frames()} * 2, 0);
}

void Mixer::releaseEffectGroups() {
    std::lock_guard lock(lock_);
    processor_.release();
    // Swapping with an empty vector gives the memory back, which clear would not. With the
    // processor released, fill writes silence.
    std::vector<std::int32_t>().swap(scopeBefore_);
}

// ---- Output ----------------------------------------------------------------

void Mixer::fill(std::span<std::int32_t> output) {
    const platform::RealtimeScope realtime;
    std::lock_guard lock(lock_);
    if (groups_ == nullptr) {
        std::fill(output.begin(), output.end(), 0);
        return;
    }
    // A null buffer means the output has gone: the client is told and nothing is written.
    if (output.data() == nullptr) {
        if (client_ != nullptr) client_->onOutputGone();
        return;
    }
    // Groups that were never prepared, or were replaced since, give silence rather than a mix into
    // buffers sized for another set.
    if (!processor_.prepared() || processor_.groups() != groups_) {
        std::fill(output.begin(), output.end(), 0);
        return;
    }
    postWatch();
    metering_ = levels_.wanted();
    const std::uint32_t channels = stereo_ ? 2 : 1;
    // A stereo request of 1025 values is 512 frames; the one value left over is zeroed after the
    // mix.
    const auto frames = static_cast<std::uint32_t>(output.size() / channels);
    beginScopes(frames);
    // A request larger than the group buffers is served in slices; the result
    // is the same as one large fill.
    std::uint32_t done = 0;
    while (done < frames) {
        // With 1024-frame group buffers, a 3000-frame request becomes slices of 1024, 1024 and 952
        // frames.
        const std::uint32_t slice = std::min(frames - done, processor_.frames());
        mixSlice(output.data() + std::size_t{done} * channels, slice, done);
        done += slice;
    }
    std::fill(output.begin() + std::size_t{frames} * channels, output.end(), 0);
    if (metering_) publishLevels();
    if (scoping_) scopes_.endFill(output);
    scoping_ = false;
}

void Mixer::beginScopes(std::uint32_t frames) {
    // Tracks read as the meters do: a full-scale sample at volume 127 is
    // 1.0, whatever the voice count and mix level make of it.
    const float scale = static_cast<float>(effectiveVoices_) * 100.0f /
                        (static_cast<float>(std::max<std::uint32_t>(mixLevel_, 1)) * 32768.0f);
    // Scopes run only when prepareEffectGroups has sized scopeBefore_ and the scope set accepts
    // the fill.
    scoping_ =
        scopeBefore_.size() >= std::size_t{processor_.frames()} * (stereo_ ? 2 : 1) &&
        scopes_.beginFill(frames, mixingRate_, static_cast<int>(voiceCount_), stereo_, scale);
}

void Mixer::publishLevels() {
    for (std::size_t track = 0; track < fillLevels_.size(); ++track) {
        // Only peaks seen in this fill are raised; the per-track counters then start again from
        // zero.
        if (fillLevels_[track] != 0) levels_.raise(static_cast<int>(track), fillLevels_[track]);
        fillLevels_[track] = 0;
    }
}

void Mixer::mixSlice(std::int32_t* out, std::uint32_t frames, std::uint32_t framesBefore) {
    mixFrame_ = framesBefore;
    // cursors_ receives the start of each group buffer for this slice, and every voice is pointed
    // at its track's buffer.
    processor_.beginFill(frames, cursors_);
    sliceFrames_ = 0;
    for (MixVoice& voice : voices_)
        voice.groupCursor = cursors_[voice.track];
    for (std::uint32_t v = 0; v < poolSpan_; ++v)
        (*pool_)[v].groupCursor = cursors_[(*pool_)[v].track];
    std::uint32_t remaining = frames;
    // Each round mixes up to the next tick or the end of the slice. Once finished_ is set, the
    // rest of the slice gets no voice mixing.
    while (!finished_ && remaining > 0) {
        if (framesUntilTick_ > 0) {
            const std::uint32_t chunk = std::min(framesUntilTick_, remaining);
            remaining -= chunk;
            for (std::uint32_t left = chunk; left > 0;) {
                const std::uint32_t piece = std::min(left, kMaxPiece);
                mixPiece(piece);
                framesUntilTick_ -= piece;
                left -= piece;
            }
            // The group filters run once per chunk, after all of its pieces.
            processor_.filterChunk(chunk);
        }
        if (framesUntilTick_ == 0) {
            // tickOffset_ is the tick's frame within the whole fill, which tickOffsetMs turns into
            // milliseconds.
            tickOffset_ = framesBefore + (frames - remaining);
            if (client_ != nullptr) client_->onTick();
            // tickFraction_ is a 16-bit fraction of a frame. With 0x8000, the low bits of the
            // accumulator go 0, 0x8000, then overflow to 0, so every second tick is one frame
            // longer.
            if ((tickAccumulator_ & 0xFFFF) + tickFraction_ > 65535) framesUntilTick_ += 1;
            tickAccumulator_ += tickFraction_;
            framesUntilTick_ += framesPerTick_;
            // A tick shorter than one frame would never let the fill end.
            if (framesUntilTick_ == 0) framesUntilTick_ = 1;
        }
    }
    // After the song's end the plugin instruments ring on (release tails).
    if (pluginStage_ != nullptr && sliceFrames_ < frames)
        mixPluginInstruments(frames - sliceFrames_);
    processor_.finishFill(out, frames, pluginStage_);
    if (pluginStage_ != nullptr) pluginStage_->processMaster(out, frames);
    // Pool voices that ended at the top of the pool are looked at no more.
    while (poolSpan_ > 0 && (*pool_)[poolSpan_ - 1].stopped())
        --poolSpan_;
}

void Mixer::mixPiece(std::uint32_t frames) {
    // Values per piece: one per frame for mono output, two for stereo.
    const std::size_t advance = std::size_t{frames} * (stereo_ ? 2 : 1);
    const auto mix = [&](MixVoice& voice, int index) {
        std::int32_t* cursor = voice.groupCursor;
        // The cursor moves on before any early return, so stopped and deferred voices stay in step
        // with the group buffer.
        voice.groupCursor += advance;
        if (voice.stopped()) return;
        std::uint32_t* level = metering_ ? &fillLevels_[voice.track] : nullptr;
        if (filters_->on[static_cast<std::size_t>(index)]) {
            // A filtered voice keeps its cursor from before the move and is mixed after the loop,
            // two voices at a time.
            filters_->waiting[filters_->waitingCount++] = {&voice, index, cursor, level};
        } else if (!scoping_ || voice.volume == 0) {
            // A silent voice adds nothing, so it needs no before-and-after copy.
            mixVoice(voice, frames, cursor, level);
        } else {
            // The scope is what the voice added to its group's buffer: a
            // background voice's counts with its track, as its meter does.
            const std::span<std::int32_t> before(scopeBefore_.data(), advance);
            std::copy_n(cursor, advance, before.begin());
            mixVoice(voice, frames, cursor, level);
            // The voice's share is the buffer after mixing minus the copy taken before.
            scopes_.addDifference(voice.track, mixFrame_, before, {cursor, advance});
        }
    };
    filters_->waitingCount = 0;
    for (std::uint32_t v = 0; v < voiceCount_; ++v)
        mix(voices_[v], static_cast<int>(v));
    // Pool slot v takes filter slot kFirstBackgroundVoice + v.
    for (std::uint32_t v = 0; v < poolSpan_; ++v)
        mix((*pool_)[v], kFirstBackgroundVoice + static_cast<int>(v));
    const auto& waiting = filters_->waiting;
    // Pairs go to the two-filter kernel; with an odd count, the last voice goes alone with a null
    // partner.
    for (std::size_t w = 0; w < filters_->waitingCount; w += 2)
        mixFiltered(waiting[w], w + 1 < filters_->waitingCount ? &waiting[w + 1] : nullptr, frames);
    if (pluginStage_ != nullptr) mixPluginInstruments(frames);
    sliceFrames_ += frames;
    mixFrame_ += frames;
}

void Mixer::mixPluginInstruments(std::uint32_t frames) {
    const InstrumentScopes scopes{scopes_, mixFrame_};
    pluginStage_->mixInstruments(cursors_, sliceFrames_, frames,
                                 metering_ ? fillLevels_.data() : nullptr,
                                 scoping_ ? &scopes : nullptr);
}

void Mixer::mixFiltered(const FilteredVoice& first, const FilteredVoice* second,
                        std::uint32_t frames) {
    const std::size_t channels = stereo_ ? 2 : 1;
    const AudioKernels& kernels = audioKernels();
    std::int32_t* scratch = filters_->scratch[0].data();
    std::int32_t* other = filters_->scratch[1].data();
    BiquadFilter& filter = filters_->filters[static_cast<std::size_t>(first.index)];
    BiquadFilter* otherFilter =
        second != nullptr ? &filters_->filters[static_cast<std::size_t>(second->index)] : nullptr;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, VoiceFilters<kVoiceSlots>::kScratchFrames);
        const std::size_t values = n * channels;
        std::fill_n(scratch, values, 0);
        // A stopped voice leaves its scratch zeroed but still goes through its filter, so whatever
        // the filter state still holds is added.
        if (!first.voice->stopped()) mixVoice(*first.voice, n, scratch, first.level);
        if (second != nullptr) {
            std::fill_n(other, values, 0);
            if (!second->voice->stopped()) mixVoice(*second->voice, n, other, second->level);
        }
        kernels.voiceFilter(filter, scratch, otherFilter, other, n, stereo_);
        if (scoping_) {
            // What the filtered voices add, for their tracks' scopes.
            scopes_.add(first.voice->track, mixFrame_ + done, {scratch, values});
            if (second != nullptr)
                scopes_.add(second->voice->track, mixFrame_ + done, {other, values});
        }
        // Each voice's result is added at its own group cursor, offset by the frames already done.
        kernels.accumulate(first.out + done * channels, scratch, values);
        if (second != nullptr) kernels.accumulate(second->out + done * channels, other, values);
        done += n;
    }
}

void Mixer::mixVoice(MixVoice& voice, std::uint32_t frames, std::int32_t* out,
                     std::uint32_t* level) {
    // Measured after each run of the routine, before a wrap can move the
    // position or switch the data.
    const auto run = [&](std::uint32_t n) {
        // The position before this run, for the level meter.
        const std::int32_t from = voice.position;
        voice.routine(voice, n, out);
        if (level != nullptr) *level = std::max(*level, voiceLevel(voice, from));
    };
    const int stride = stereo_ ? 2 : 1;
    std::uint32_t remaining = frames;
    while (remaining > 0) {
        const bool backwards = voice.backwards();
        // Distance is counted toward the bound in the voice's direction; 64-bit arithmetic keeps
        // an extreme position and bound from overflowing.
        const std::int64_t distance = backwards ? std::int64_t{voice.position} - voice.bound
                                                : std::int64_t{voice.bound} - voice.position;
        // A pass that would begin outside the data (a waveform switch left a
        // finished pass behind, say) stops the voice rather than read there.
        if (distance <= 0 || voice.position < 0 ||
            static_cast<std::uint32_t>(voice.position) >= voice.length) {
            voice.flags |= voiceflag::Stopped;
            return;
        }
        const std::uint64_t step = std::uint64_t{voice.stepInt} * 65536 + voice.stepFrac;
        // The whole frames the position would cover in the remaining output frames, in 16.16: step
        // 1.5 (0x18000) over 4 frames from fraction 0 covers 6.
        const std::uint64_t advance = (step * remaining + voice.positionFrac) >> 16;
        if (advance < static_cast<std::uint64_t>(distance)) {
            run(remaining);
            // Should the run still end on or past the bound, the voice wraps here just as it would
            // after a cut run.
            const bool passed =
                backwards ? voice.position <= voice.bound : voice.position >= voice.bound;
            if (!passed) return;
            remaining = 0;
        } else {
            // k is the first frame count that reaches the bound. Distance 10, fraction 0 and step
            // 1.5 give (655360-1)/98304+1 = 7, since six frames cover 9 and seven cover 10.5.
            const auto k = static_cast<std::uint32_t>(
                (static_cast<std::uint64_t>(distance) * 65536 - voice.positionFrac - 1) / step + 1);
            run(k);
            // The output moves on by the frames done, and the loop mixes the rest after the wrap.
            out += std::size_t{k} * stride;
            remaining -= k;
        }
        // wrap returns false for a voice that has stopped.
        if (!wrap(voice)) return;
    }
}

bool Mixer::wrap(MixVoice& voice) {
    // Without Looping the voice stops at its bound.
    if ((voice.flags & voiceflag::Looping) == 0) {
        voice.flags |= voiceflag::Stopped;
        return false;
    }
    voice.wrapped = true;
    if ((voice.flags & voiceflag::PingPong) != 0) {
        const bool wasBackwards = voice.backwards();
        std::swap(voice.routine, voice.otherRoutine);
        voice.flags ^= voiceflag::Backwards;
        // Reflects the overshoot about the bound and swaps routines. Forward with bound 100, loop
        // length 50 and position 102 turns into 98 with bound 50; turning back from 48 at bound 50
        // gives 52 with bound 100.
        std::int64_t position = 2 * std::int64_t{voice.bound} - voice.position;
        // Turning exactly on a bound at the edge of the data would read one
        // frame outside it.
        const std::int64_t last = std::int64_t{voice.length} - 1;
        position = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(last, 0));
        voice.position = static_cast<std::int32_t>(position);
        const std::int64_t length = voice.loopLength;
        voice.bound =
            static_cast<std::int32_t>(wasBackwards ? voice.bound + length : voice.bound - length);
    } else if (!voice.backwards()) {
        // Keeps the overshoot: loop length 50 and position 102 at bound 100 give 52.
        voice.position -= static_cast<std::int32_t>(voice.loopLength);
        // A pending waveform takes over only here, at the forward loop end, replacing data, bound,
        // loop length and length.
        if (voice.pendingWaveform != nullptr) {
            voice.data = reinterpret_cast<const std::byte*>(voice.pendingWaveform);
            voice.dataRight = nullptr;
            voice.bound = static_cast<std::int32_t>(voice.pendingWaveformLength);
            voice.loopLength = voice.pendingWaveformLength;
            voice.length = voice.pendingWaveformLength;
        }
    } else {
        // Backwards loops move up by one loop length, again keeping the overshoot.
        voice.position += static_cast<std::int32_t>(voice.loopLength);
    }
    return true;
}

void Mixer::postWatch() {
    // Each fill posts the watched voice's position. A watcher that has gone, or a stopped voice,
    // ends the watch.
    if (watchedVoice_ < 0) return;
    const auto watcher = watcher_.lock();
    const MixVoice& voice = voices_[static_cast<std::size_t>(watchedVoice_)];
    if (watcher && !voice.stopped())
        watcher->postVoicePosition(watchParameter_, voice.position);
    else
        unwatchVoice();
}

std::uint32_t Mixer::tickOffsetMs() const {
    // tickOffset_ 441 at 44100 Hz gives 10 ms; 64-bit arithmetic keeps large offsets from
    // overflowing before the division.
    return static_cast<std::uint32_t>(std::uint64_t{tickOffset_} * 1000 / mixingRate_);
}

// ---- Voices ----------------------------------------------------------------

MixVoice* Mixer::playable(int voice) {
    // Background indexes map to their pool slot, and foreground ones must be below voiceCount_.
    // Anything else gives null, which every control method takes as nothing to do.
    if (isBackground(voice)) return &slot(voice);
    if (voice < 0 || voice >= static_cast<int>(voiceCount_)) return nullptr;
    return &voices_[static_cast<std::size_t>(voice)];
}

// ---- Background voices (the pool itself: mixer_background.cpp) ------------

void Mixer::clearBackground() {
    for (std::uint32_t v = 0; v < poolSpan_; ++v)
        (*pool_)[v] = clearedVoice();
    poolSpan_ = 0;
}

void Mixer::startSample(int index, const SampleView& sample, std::uint32_t offset,
                        std::uint32_t loopStart, std::uint32_t loopLength, std::uint32_t mode) {
    MixVoice* voice = playable(index);
    if (voice == nullptr) return;
    const std::int64_t length = sample.left != nullptr ? sample.length : 0;
    // A loop needs at least 3 frames, both as asked and after cutting.
    bool looping = (mode & playmode::Loop) != 0 && loopLength >= 3;
    // A loop reaching past the data is cut at its end.
    std::int64_t start = loopStart;
    std::int64_t span = loopLength;
    if (looping) {
        // Length 1000, loop start 900 and loop length 200 cut the loop to 100 frames. A loop start
        // at or past the end leaves a span of 0 or less, so there is no loop.
        span = std::min<std::int64_t>(span, length - start);
        looping = span >= 3;
    }
    const bool backwards = (mode & playmode::Backwards) != 0;
    std::uint8_t flags = 0;
    std::int64_t position = 0;
    std::int64_t bound = 0;
    if (!looping) {
        voice->loopLength = 0;
        if (backwards) {
            // Backwards without a loop ends one below frame 0. An offset that reaches past the
            // start begins at the last frame instead.
            bound = -1;
            position = length - 1 - offset;
            if (position < 0) position = length - 1;
        } else {
            bound = length;
            // A forward offset past the data starts at frame 0.
            position = offset >= length ? 0 : offset;
        }
    } else {
        flags |= voiceflag::Looping;
        if ((mode & playmode::PingPong) != 0) flags |= voiceflag::PingPong;
        voice->loopLength = static_cast<std::uint32_t>(span);
        if (backwards) {
            position = length - 1;
            // Backwards looping with length 1000 and loop start 900 gives bound 899. An offset of
            // 30 starts at 969, and an offset of 100 or more starts at 999.
            bound = start - 1;
            if ((length - 1) - bound > offset) position = length - 1 - offset;
        } else {
            bound = start + span;
            // A forward offset at or past the loop end starts at frame 0.
            position = offset >= start + span ? 0 : offset;
        }
    }
    if (backwards) flags |= voiceflag::Backwards;
    if (sample.stereo) flags |= voiceflag::StereoSample;
    if (sample.sixteenBit) flags |= voiceflag::SixteenBit;
    // The flags are replaced whole, which clears Stopped and WaveformArmed.
    voice->flags = flags;
    voice->position = static_cast<std::int32_t>(position);
    voice->bound = static_cast<std::int32_t>(bound);
    // A waveform still pending from before is dropped.
    voice->pendingWaveform = nullptr;
    voice->data = sample.left;
    voice->dataRight = sample.stereo ? sample.right : nullptr;
    voice->length = static_cast<std::uint32_t>(length);
    voice->wrapped = false;
    // Routines are picked for the new width, direction and channels, with the voice's last volume
    // and pan.
    selectRoutine(*voice);
}

void Mixer::startRange(int index, const SampleView& sample, std::uint32_t start,
                       std::uint32_t length, bool loop) {
    MixVoice* voice = playable(index);
    if (voice == nullptr) return;
    const std::uint32_t frames = sample.left != nullptr ? sample.length : 0;
    // The range is kept inside the data.
    if (start >= frames) {
        start = 0;
        length = 0;
    }
    // Length 500 from start 800 in 1000 frames is cut to 200.
    length = std::min(length, frames - start);
    std::uint8_t flags = 0;
    if (loop) flags |= voiceflag::Looping;
    if (sample.stereo) flags |= voiceflag::StereoSample;
    if (sample.sixteenBit) flags |= voiceflag::SixteenBit;
    voice->flags = flags;
    // A looping range loops whole, and a range always plays forward.
    voice->loopLength = loop ? length : 0;
    voice->position = static_cast<std::int32_t>(start);
    voice->bound = static_cast<std::int32_t>(start + length);
    voice->pendingWaveform = nullptr;
    voice->data = sample.left;
    voice->dataRight = sample.stereo ? sample.right : nullptr;
    voice->length = frames;
    voice->wrapped = false;
    selectRoutine(*voice);
}

void Mixer::setVolumePan(int index, int volume, int pan) {
    MixVoice* voice = playable(index);
    if (voice == nullptr) return;
    voice->volume = static_cast<std::uint8_t>(std::clamp(volume, 0, 127));
    voice->pan = static_cast<std::int8_t>(std::clamp(pan, -16, 16));
    selectRoutine(*voice);
}

void Mixer::selectRoutine(MixVoice& voice) {
    const std::uint32_t v = voice.volume;
    const std::int32_t p = voice.pan;
    MixLayout layout = MixLayout::Both;
    // Volume 0 is checked first, then mono output, then a stereo sample, and only then pan; pan 8
    // on a mono sample with stereo output uses Both.
    if (v == 0) {
        layout = MixLayout::Silent;
    } else if (!stereo_) {
        layout = MixLayout::Mono;
    } else if (voice.stereoSample()) {
        layout = MixLayout::StereoSample;
    } else if (p == 0) {
        layout = MixLayout::Centre;
    } else if (p == -16) {
        layout = MixLayout::LeftOnly;
    } else if (p == 16) {
        layout = MixLayout::RightOnly;
    }
    // The sinc path below ignores the width.
    const MixWidth width = !voice.sixteenBit() ? MixWidth::Bits8
                           : preciseVolume_    ? MixWidth::Precise16
                                               : MixWidth::Coarse16;
    const bool backwards = voice.backwards();
    if (interpolation_ == Interpolation::Sinc) {
        voice.routine = sincRoutine(layout, voice.sixteenBit(), backwards);
        voice.otherRoutine = sincRoutine(layout, voice.sixteenBit(), !backwards);
    } else {
        voice.routine = mixRoutine(layout, width, backwards, smoothing_);
        voice.otherRoutine = mixRoutine(layout, width, !backwards, smoothing_);
    }

    const std::uint64_t n = effectiveVoices_;
    const std::uint64_t level = mixLevel_;
    const auto gain = [&](std::uint64_t numerator, std::uint64_t denominator) {
        return static_cast<float>(static_cast<double>(numerator) /
                                  static_cast<double>(denominator));
    };
    // Volume v uses table v - 1.
    const auto table = [&](std::uint32_t volumeIndex) { return &(*tables_)[volumeIndex - 1]; };
    const auto shift = [&](std::uint32_t volumeIndex, std::uint32_t extra) {
        return static_cast<std::uint8_t>(shiftBase_ + coarseShift(volumeIndex) + extra);
    };
    switch (layout) {
    case MixLayout::Silent:
        // Silent leaves the tables, shifts and gains as they were.
        break;
    case MixLayout::Mono:
    case MixLayout::LeftOnly:
        voice.tableLeft = table(v);
        voice.shiftLeft = shift(v, 0);
        // At volume 127, level 100 and one effective voice, the gain is 12700/12700 = 1.0.
        voice.gainLeft = gain(v * level, n * 12700);
        break;
    case MixLayout::RightOnly:
        voice.tableRight = table(v);
        voice.shiftRight = shift(v, 0);
        voice.gainRight = gain(v * level, n * 12700);
        break;
    case MixLayout::Centre:
        // Centre takes the table of half the volume (at least 1), one more shift and half the
        // gain, since 25400 is twice 12700.
        voice.tableLeft = table(std::max<std::uint32_t>(v / 2, 1));
        voice.shiftLeft = shift(v, 1);
        voice.gainLeft = gain(v * level, n * 25400);
        break;
    case MixLayout::Both:
    case MixLayout::StereoSample: {
        // Splits v - 1 by pan into two table volumes in 1..v: volume 127 at pan 8 gives left
        // 8*126/32+1 = 32 and right 24*126/32+1 = 95.
        const std::uint32_t k = v - 1;
        const auto left =
            static_cast<std::uint32_t>((16 - p) * static_cast<std::int32_t>(k) / 32 + 1);
        const auto right =
            static_cast<std::uint32_t>((16 + p) * static_cast<std::int32_t>(k) / 32 + 1);
        voice.tableLeft = table(left);
        voice.tableRight = table(right);
        voice.shiftLeft = shift(left, 0);
        voice.shiftRight = shift(right, 0);
        // 406400 is 32 times 12700, so pan 0 gives the Centre gain and pan -16 gives the LeftOnly
        // gain.
        voice.gainLeft = gain(static_cast<std::uint64_t>(16 - p) * v * level, n * 406400);
        voice.gainRight = gain(static_cast<std::uint64_t>(16 + p) * v * level, n * 406400);
        break;
    }
    }
}

// The gains selectRoutine would give a voice with this volume and pan, computed without a voice.
// Volume 0 gives zero for both sides, and mono output gives a left gain only.
Mixer::VoiceGains Mixer::voiceGains(int volume, int pan, bool stereoSource) const {
    const std::uint64_t v = static_cast<std::uint64_t>(std::clamp(volume, 0, 127));
    const std::int64_t p = std::clamp(pan, -16, 16);
    const double scale = static_cast<double>(mixLevel_) / static_cast<double>(effectiveVoices_);
    const auto gain = [&](double numerator, double denominator) {
        return static_cast<float>(numerator * scale / denominator);
    };
    if (v == 0) return {};
    if (!stereo_) return {gain(static_cast<double>(v), 12700), 0};
    if (!stereoSource && p == 0) {
        const float centre = gain(static_cast<double>(v), 25400);
        return {centre, centre};
    }
    // Pan ±16 falls through to this formula, which gives the same values as LeftOnly and
    // RightOnly.
    return {gain(static_cast<double>((16 - p) * static_cast<std::int64_t>(v)), 406400),
            gain(static_cast<double>((16 + p) * static_cast<std::int64_t>(v)), 406400)};
}

void Mixer::setFrequency(int index, std::int64_t rate) {
    MixVoice* voice = playable(index);
    if (voice == nullptr) return;
    // A rate outside 1..kMaxRate stops the voice, and ends its watch if it was watched.
    if (rate < 1 || rate > kMaxRate) {
        stopVoice(index);
        return;
    }
    const auto f = static_cast<std::uint64_t>(rate);
    // The step is rate/mixingRate_ in 16.16: 22050 at 44100 Hz gives integer 0 and fraction 32768,
    // half a frame per output frame.
    voice->stepInt = static_cast<std::uint32_t>(f / mixingRate_);
    voice->stepFrac = static_cast<std::uint16_t>(((f % mixingRate_) * 65536) / mixingRate_);
    // A step that rounds to zero would never move, so the voice stops.
    if (voice->stepInt == 0 && voice->stepFrac == 0) voice->flags |= voiceflag::Stopped;
}

void Mixer::stopVoice(int index) {
    MixVoice* voice = playable(index);
    if (voice == nullptr) return;
    voice->flags |= voiceflag::Stopped;
    if (index == watchedVoice_) unwatchVoice();
}

void Mixer::setWaveform(int index, const std::int8_t* waveform, std::uint32_t bytes) {
    MixVoice* voice = playable(index);
    if (voice == nullptr) return;
    // Always kept as pending, so an unarmed voice takes it at its next forward loop end in wrap.
    voice->pendingWaveform = waveform;
    voice->pendingWaveformLength = bytes;
    if ((voice->flags & voiceflag::WaveformArmed) != 0) {
        voice->data = reinterpret_cast<const std::byte*>(waveform);
        voice->dataRight = nullptr;
        voice->bound = static_cast<std::int32_t>(bytes);
        voice->loopLength = bytes;
        voice->length = bytes;
        voice->position = 0;
        voice->wrapped = true; // a waveform is one period of a sound that repeats
    }
    // The flags become Looping alone. This clears stopped, armed, backwards, 16-bit and stereo, so
    // the voice plays the waveform as an 8-bit forward loop.
    voice->flags = voiceflag::Looping;
    selectRoutine(*voice);
}

void Mixer::armWaveformStart(int index) {
    // The next setWaveform switches at once, and that call clears the flag again.
    if (MixVoice* voice = playable(index)) voice->flags |= voiceflag::WaveformArmed;
}

void Mixer::setPosition(int index, std::int32_t frame) {
    MixVoice* voice = playable(index);
    if (voice == nullptr || voice->stopped()) return;
    // Frames outside 0..bound-1 or past the data are ignored.
    if (frame >= 0 && frame < voice->bound && static_cast<std::uint32_t>(frame) < voice->length)
        voice->position = frame;
}

void Mixer::movePosition(int index, std::int32_t delta) {
    MixVoice* voice = playable(index);
    if (voice == nullptr || voice->stopped()) return;
    // A 64-bit sum keeps a large delta from overflowing before the check.
    const std::int64_t position = std::int64_t{voice->position} + delta;
    if (position >= 0 && position < voice->bound && position < std::int64_t{voice->length})
        voice->position = static_cast<std::int32_t>(position);
}

void Mixer::watchVoice(int index, std::weak_ptr<VoiceWatcher> watcher, std::uint32_t parameter) {
    if (playable(index) == nullptr) return;
    // Held as a weak_ptr, so the mixer never keeps the watcher alive.
    watcher_ = std::move(watcher);
    watchParameter_ = parameter;
    watchedVoice_ = index;
}

void Mixer::unwatchVoice() {
    // A (0, 0) post tells the watcher that its watch has ended.
    if (const auto watcher = watcher_.lock()) watcher->postVoicePosition(0, 0);
    // The pointer itself stays until clearWatch: letting go of it here, on
    // the audio thread, could free what it shares with the watcher.
    watchParameter_ = 0;
    watchedVoice_ = -1;
}

void Mixer::clearWatch() {
    std::weak_ptr<VoiceWatcher> old;
    {
        std::lock_guard lock(lock_);
        if (watchedVoice_ >= 0) unwatchVoice();
        // The old pointer leaves with old at the end of the function, after the lock is released.
        old.swap(watcher_);
    }
}

void Mixer::stopVoicesUsing(const void* begin, std::size_t bytes) {
    if (begin == nullptr || bytes == 0) return;
    std::lock_guard lock(lock_);
    const auto* first = static_cast<const std::byte*>(begin);
    const std::byte* end = first + bytes;
    // Half-open byte ranges overlap when each one starts before the other ends.
    const auto overlaps = [&](const void* start, std::size_t size) {
        const auto* s = static_cast<const std::byte*>(start);
        return s != nullptr && size > 0 && s < end && first < s + size;
    };
    const auto stopIfUsing = [&](MixVoice& voice) {
        const std::size_t width = voice.sixteenBit() ? 2 : 1;
        // The frames covered are the larger of length and bound: a 16-bit voice with 1000 frames
        // spans 2000 bytes, checked for both channels.
        const std::size_t frames =
            std::max<std::int64_t>({std::int64_t{voice.length}, std::int64_t{voice.bound}, 0});
        const std::size_t span = frames * width;
        bool uses = overlaps(voice.data, span) || overlaps(voice.dataRight, span);
        // Also catches a voice whose current frame lies in the range, beyond its length and bound.
        if (voice.data != nullptr && voice.position >= 0 &&
            overlaps(voice.data + std::size_t(voice.position) * width, width))
            uses = true;
        if (uses) {
            voice.flags |= voiceflag::Stopped;
            // Nothing may read the memory again, not even a later unarmed
            // waveform switch that would restart the voice where it was.
            voice.data = nullptr;
            voice.dataRight = nullptr;
            voice.length = 0;
            voice.bound = 0;
        }
        // A pending waveform in the range is dropped and the voice stopped, even when its current
        // data lies elsewhere.
        if (overlaps(voice.pendingWaveform, voice.pendingWaveformLength)) {
            voice.pendingWaveform = nullptr;
            voice.pendingWaveformLength = 0;
            voice.flags |= voiceflag::Stopped;
        }
    };
    // Every foreground voice and the whole pool are checked, including those beyond voiceCount_
    // and poolSpan_.
    for (MixVoice& voice : voices_)
        stopIfUsing(voice);
    for (MixVoice& voice : *pool_)
        stopIfUsing(voice);
}

// ---- Pitch -----------------------------------------------------------------

std::uint32_t Mixer::noteRate(int note, int finetune) {
    return PitchTable::instance().rate(note, finetune);
}

std::uint32_t Mixer::rateForNote(int code, const Instrument& instrument) {
    // Codes 1..kNotes are notes (code 1 is note 0) with the instrument's finetune. Codes 129 to
    // 132 give the instrument's rate or a fixed rate, and anything else gives 0, which
    // setFrequency treats as a stop.
    if (code >= 1 && code <= PitchTable::kNotes) return noteRate(code - 1, instrument.finetune());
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

// ---- Levels and timing -----------------------------------------------------

Mixer::Levels Mixer::levelsFor(std::uint32_t level, bool freePanning) const {
    return Levels{level, voiceCount_, stereo_, freePanning};
}

std::unique_ptr<Mixer::VolumeTables> Mixer::tablesFor(const Levels& levels) const {
    // Null when exactly these levels are installed already.
    if (tablesBuilt_ && levels == built_) return nullptr;
    std::uint32_t n = levels.voices;
    // Stereo without free panning builds for half the voices: 8 voices give tables for 4.
    if (levels.stereo && !levels.freePanning && n >= 2) n /= 2;
    auto tables = std::make_unique<VolumeTables>();
    for (std::uint32_t v = 1; v <= kVolumes; ++v)
        (*tables)[v - 1].build(v, levels.level, n);
    return tables;
}

void Mixer::installTables(std::unique_ptr<VolumeTables>& tables, const Levels& levels,
                          bool reselectVoices) {
    std::uint32_t n = levels.voices;
    if (levels.stereo && !levels.freePanning && n >= 2) n /= 2;
    effectiveVoices_ = n;
    mixLevel_ = levels.level;
    shiftBase_ = shiftBaseFor(levels.voices, levels.stereo, levels.freePanning, levels.level);
    // After the swap, tables holds the old set, which the caller frees outside the lock.
    tables_.swap(tables);
    tablesBuilt_ = true;
    built_ = levels;
    ++tableBuilds_;
    // Voices point into the tables and carry gains of the old level.
    if (!reselectVoices) return;
    for (std::uint32_t v = 0; v < voiceCount_; ++v)
        selectRoutine(voices_[v]);
    for (std::uint32_t v = 0; v < poolSpan_; ++v)
        selectRoutine((*pool_)[v]);
}

// Does nothing before start or after stop, and returns early when the levels are unchanged.
void Mixer::setMixLevel(std::uint32_t level, bool freePanning) {
    // The voice count and stereo change only at start, on this thread.
    if (!active()) return;
    const Levels levels = levelsFor(level, freePanning);
    std::unique_ptr<VolumeTables> tables = tablesFor(levels);
    if (!tables) return;
    {
        std::lock_guard lock(lock_);
        installTables(tables, levels, true);
    }
    // The old tables go here, after the lock.
}

void Mixer::setTickLength(const TickTiming& timing) {
    const std::uint64_t tempo = std::max<std::uint32_t>(timing.tempo, 1);
    const std::uint64_t rate = mixingRate_;
    // 64-bit arithmetic: slow tempos overflow 32 bits at 44100 Hz.
    if (timing.bpmMode) {
        const std::uint64_t lines = std::max<std::uint32_t>(timing.linesPerBeat, 1);
        // Frames per tick in 16.16, from rate*10/(tempo*lines). 44100 Hz at tempo 125 with 4 lines
        // gives 44100*65536/500 = 5780275, times 10 = 57802750: 881 frames and a fraction of
        // 65534.
        const std::uint64_t x = (rate * 65536 / (tempo * lines)) * 10;
        framesPerTick_ = static_cast<std::uint32_t>(x >> 16);
        tickFraction_ = static_cast<std::uint32_t>(x & 0xFFFF);
    } else {
        // Each division truncates: tempo 125 at 44100 Hz gives 474326/125 = 3794, then
        // 3794*44100/715909 = 233 frames, with no fraction.
        framesPerTick_ = static_cast<std::uint32_t>((474326 / tempo) * rate / 715909);
        tickFraction_ = 0;
    }
}

} // namespace sx
