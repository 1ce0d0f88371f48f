// The fast mixing routines against the plain per-frame model, bit for bit,
// on every instruction set path this processor has: random voices of every
// width, layout, direction and loop kind, volumes, pans, rates from 1 Hz to
// 65535 Hz, offsets near the ends, and fills that span several ticks while
// the ticks restart voices and change them.

#include "allocation_guard.h"
#include "audio/mixer.h"
#include "audio/simd_path.h"
#include "mixer_reference.h"
#include "model/effect_groups.h"
#include "simd_path_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <variant>

namespace sx::test {
namespace {

// Owns the sample data that `view` points into; each one stays in `samples_` behind a unique_ptr
// for the whole run, so the pointers the mixer and the reference read remain valid.
struct TestSample {
    std::vector<std::int8_t> left8, right8;
    std::vector<std::int16_t> left16, right16;
    SampleView view;
};

// Each op records one call the mixer's tick made, so the reference can replay the same change at
// its matching tick.
struct StartOp {
    int voice;
    RefVoice snapshot; // the fields a start sets, as the mixer set them
};
struct VolumePanOp {
    int voice, volume, pan;
};
struct FrequencyOp {
    int voice;
    std::int64_t rate;
};
struct WaveformOp {
    int voice;
    const std::int8_t* data;
    std::uint32_t bytes;
};
struct ArmOp {
    int voice;
};
using Op = std::variant<StartOp, VolumePanOp, FrequencyOp, WaveformOp, ArmOp>;

// The mixer is its own client: every tick records its frame offset within the current fill, then
// runs the test's script, which changes voices mid-fill.
class ScriptedMixer : public MixerClient, public Mixer {
public:
    ScriptedMixer() : Mixer(this) {}
    std::function<void()> tick;
    std::vector<std::uint32_t> offsets;

protected:
    void onTick() override {
        const test::HarnessAllocations script; // the test's script, not the mixer's
        offsets.push_back(tickOffset());
        if (tick) tick();
    }
    void onOutputGone() override {}
};

// One seeded random scenario: it picks settings, starts the mixer, derives the tick schedule
// independently, then runs several fills and compares each with a reference fill (including the
// tick offsets) before comparing the final voice state.
class ExactRun {
public:
    explicit ExactRun(std::uint32_t seed) : rng_(seed) {}

    void run() {
        MixerSettings settings;
        const std::uint32_t rates[] = {11025, 22050, 44100, 8000, 48000, 96000};
        // Half the time a common rate is used, otherwise any rate from 1000 to 100999.
        settings.mixingRate = pick(2) ? rates[pick(6)] : 1000 + pick(100000);
        settings.voices = 1 + pick(64);
        settings.stereo = pick(2);
        // The level is 100 three times in four, otherwise 1 to 800.
        settings.mixLevel = pick(4) == 0 ? 1 + pick(800) : 100;
        settings.freePanning = pick(2);
        settings.bufferFrames = 16 + pick(2000);
        settings.preciseVolume = pick(2);
        settings.smoothing = pick(3) == 0;
        TickTiming timing;
        timing.bpmMode = pick(4) != 0;
        timing.tempo = 32 + pick(224);
        timing.linesPerBeat = 1 + pick(8);
        mixer_.start(settings, timing, groups_);

        ref_.stereo = settings.stereo;
        ref_.precise = settings.preciseVolume;
        ref_.smoothing = settings.smoothing;
        ref_.freePanning = settings.freePanning;
        ref_.voiceCount = mixer_.voiceCount();
        ref_.level = settings.mixLevel;
        ref_.rate = settings.mixingRate;
        ref_.voices.assign(mixer_.voiceCount(), RefVoice{});
        // Only the first twelve voices (or fewer) are scripted; the rest stay in their default
        // state.
        active_ = std::min<int>(static_cast<int>(mixer_.voiceCount()), 12);

        // The tick schedule, computed here from the timing formulas.
        if (timing.bpmMode) {
            // The result is 16.16 fixed point. For example, rate 44100, tempo 125 and 4 lines:
            // 2890137600/500 = 5780275, times 10 = 57802750, which gives 881 frames and a fraction
            // of 65534.
            const std::uint64_t x = (std::uint64_t{ref_.rate} * 65536 /
                                     (std::uint64_t{timing.tempo} * timing.linesPerBeat)) *
                                    10;
            framesPerTick_ = static_cast<std::uint32_t>(x >> 16);
            fraction_ = static_cast<std::uint32_t>(x & 0xFFFF);
        } else {
            // For example, tempo 125 at 44100: 474326/125 = 3794, times 44100 = 167315400, divided
            // by 715909 = 233 frames, with no fraction.
            framesPerTick_ = static_cast<std::uint32_t>((474326 / timing.tempo) *
                                                        std::uint64_t{ref_.rate} / 715909);
            fraction_ = 0;
        }
        // The mixer's own schedule must match this independent derivation before any output is
        // compared.
        ASSERT_EQ(mixer_.framesPerTick(), framesPerTick_);
        ASSERT_EQ(mixer_.tickFraction(), fraction_);

        // Each mixer tick makes a fresh batch of calls and also stores it, so script entry n is
        // the batch from the mixer's tick n, and the reference replays it at its own tick n.
        mixer_.tick = [this] { script_.push_back(makeOps()); };
        const int fills = 3 + pick(6);
        const std::uint32_t channels = settings.stereo ? 2 : 1;
        for (int f = 0; f < fills; ++f) {
            // One fill in ten has 0 to 2 frames, to cover empty and tiny fills; the others span up
            // to about three ticks.
            const std::uint32_t frames =
                pick(10) == 0 ? pick(3) : 1 + pick(3 * framesPerTick_ + 200);
            // Starting from 12345 while the reference starts from 0 means equality also shows that
            // fill writes every output value.
            std::vector<std::int32_t> out(std::size_t{frames} * channels, 12345);
            mixer_.offsets.clear();
            // The mixer fill must run first, because its ticks build the script that
            // `referenceFill` replays.
            mixer_.fill(out);
            const auto expected = referenceFill(frames);
            ASSERT_EQ(mixer_.offsets, referenceOffsets_) << "fill " << f;
            ASSERT_EQ(out, expected) << "fill " << f << " of " << frames << " frames";
        }
        for (int v = 0; v < active_; ++v) {
            const MixVoice& fast = mixer_.voice(v);
            const RefVoice& ref = ref_.voices[static_cast<std::size_t>(v)];
            SCOPED_TRACE(v);
            EXPECT_EQ(fast.flags, ref.flags);
            // For a stopped voice only the flags are compared.
            if (ref.stopped()) continue;
            EXPECT_EQ(fast.position, ref.position);
            EXPECT_EQ(fast.positionFrac, ref.frac);
            EXPECT_EQ(fast.bound, ref.bound);
            EXPECT_EQ(fast.data, ref.data);
            if (ref_.smoothing) {
                for (int j = 0; j < 3; ++j) {
                    EXPECT_EQ(fast.historyLeft[j], ref.historyLeft[j]);
                    EXPECT_EQ(fast.historyRight[j], ref.historyRight[j]);
                }
            }
        }
    }

private:
    // Returns a value uniformly chosen from 0 to n-1.
    std::uint32_t pick(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_);
    }

    const TestSample& newSample() {
        auto s = std::make_unique<TestSample>();
        // One sample in eight is 1 to 4 frames long, which gives very short loops and end cases.
        const std::uint32_t length = pick(8) == 0 ? 1 + pick(4) : 1 + pick(400);
        const bool stereo = pick(2);
        const bool sixteen = pick(2);
        auto fill8 = [&](std::vector<std::int8_t>& v) {
            v.resize(length);
            for (auto& x : v)
                x = static_cast<std::int8_t>(pick(256));
        };
        auto fill16 = [&](std::vector<std::int16_t>& v) {
            v.resize(length);
            for (auto& x : v)
                x = static_cast<std::int16_t>(pick(65536));
        };
        if (sixteen) {
            fill16(s->left16);
            if (stereo) fill16(s->right16);
            s->view.left = reinterpret_cast<const std::byte*>(s->left16.data());
            s->view.right =
                stereo ? reinterpret_cast<const std::byte*>(s->right16.data()) : nullptr;
        } else {
            fill8(s->left8);
            if (stereo) fill8(s->right8);
            s->view.left = reinterpret_cast<const std::byte*>(s->left8.data());
            s->view.right = stereo ? reinterpret_cast<const std::byte*>(s->right8.data()) : nullptr;
        }
        s->view.length = length;
        s->view.stereo = stereo;
        s->view.sixteenBit = sixteen;
        samples_.push_back(std::move(s));
        return *samples_.back();
    }

    // Picks start offsets that stress the ends: 0, the last frame, exactly the length, up to 9
    // past it, or any offset from 0 to the length.
    std::uint32_t nearEnd(std::uint32_t length) {
        switch (pick(5)) {
        case 0:
            return 0;
        case 1:
            return length - 1;
        case 2:
            return length;
        case 3:
            return length + pick(10);
        default:
            return pick(length + 1);
        }
    }

    // Covers rates near 1 and near 65535, whole multiples of the output rate, rare out-of-range
    // values of 0 and kMaxRate + 1, and rates up to 2065535.
    std::int64_t randomRate() {
        switch (pick(6)) {
        case 0:
            return 1 + pick(100);
        case 1:
            return 65535 - pick(100);
        case 2:
            return static_cast<std::int64_t>(ref_.rate) * (1 + pick(3)); // whole steps
        case 3:
            return pick(20) == 0 ? (pick(2) ? 0 : Mixer::kMaxRate + 1) : 1 + pick(65535);
        case 4: // the notes above the classic table, and fast slides
            return 65536 + pick(2'000'000);
        default:
            return 1 + pick(65535);
        }
    }

    // Volumes of 0, 1 and 127 are favoured, and the rest fall uniformly in 0 to 127; pans do the
    // same with -16, 0 and 16 in the range -16 to 16.
    int randomVolume() {
        switch (pick(5)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 127;
        default:
            return static_cast<int>(pick(128));
        }
    }
    int randomPan() {
        switch (pick(5)) {
        case 0:
            return -16;
        case 1:
            return 0;
        case 2:
            return 16;
        default:
            return static_cast<int>(pick(33)) - 16;
        }
    }

    // The reference does not compute a start itself; it takes the fields the mixer set, so only
    // the mixing is compared.
    RefVoice snapshot(int v) const {
        const MixVoice& m = mixer_.voice(v);
        RefVoice r;
        r.data = m.data;
        r.dataRight = m.dataRight;
        r.length = m.length;
        r.position = m.position;
        r.bound = m.bound;
        r.loopLength = m.loopLength;
        r.flags = m.flags;
        return r;
    }

    std::vector<Op> makeOps() {
        std::vector<Op> ops;
        // The first tick starts every active voice. After that, each voice is restarted one time
        // in six; otherwise it gets a volume and pan change, a frequency change or a waveform
        // change, each one time in eight, or nothing.
        const bool first = script_.empty();
        for (int v = 0; v < active_; ++v) {
            if (first || pick(6) == 0) {
                const TestSample& s = newSample();
                const std::uint32_t len = s.view.length;
                // Loop starts run up to len + 1, and loop lengths up to len + 3 (or 0 to 3 a
                // quarter of the time), so loops that reach past the end are tried too.
                std::uint32_t loopStart = pick(len + 2);
                std::uint32_t loopLength = pick(4) == 0 ? pick(4) : pick(len + 4);
                if (pick(3) == 0)
                    loopStart = len > loopLength ? len - loopLength : 0; // loop at the end
                const std::uint32_t mode = pick(8);
                mixer_.startSample(v, s.view, nearEnd(len), loopStart, loopLength, mode);
                ops.push_back(StartOp{v, snapshot(v)});
                const int volume = randomVolume(), pan = randomPan();
                mixer_.setVolumePan(v, volume, pan);
                ops.push_back(VolumePanOp{v, volume, pan});
                const std::int64_t rate = randomRate();
                mixer_.setFrequency(v, rate);
                ops.push_back(FrequencyOp{v, rate});
                continue;
            }
            switch (pick(8)) {
            case 0: {
                const int volume = randomVolume(), pan = randomPan();
                mixer_.setVolumePan(v, volume, pan);
                ops.push_back(VolumePanOp{v, volume, pan});
                break;
            }
            case 1: {
                const std::int64_t rate = randomRate();
                mixer_.setFrequency(v, rate);
                ops.push_back(FrequencyOp{v, rate});
                break;
            }
            case 2: {
                // Waveforms are an even 2 to 128 bytes long and are kept in `waves_`, so the
                // pointer handed to the mixer stays valid.
                auto wave = std::make_unique<std::vector<std::int8_t>>(2 * (1 + pick(64)));
                for (auto& x : *wave)
                    x = static_cast<std::int8_t>(pick(256));
                if (pick(2)) {
                    mixer_.armWaveformStart(v);
                    ops.push_back(ArmOp{v});
                }
                mixer_.setWaveform(v, wave->data(), static_cast<std::uint32_t>(wave->size()));
                ops.push_back(
                    WaveformOp{v, wave->data(), static_cast<std::uint32_t>(wave->size())});
                waves_.push_back(std::move(wave));
                break;
            }
            default:
                break;
            }
        }
        return ops;
    }

    // Mirrors each recorded call on the reference voice, in the order the mixer received them.
    void apply(const std::vector<Op>& ops) {
        for (const Op& op : ops) {
            if (const auto* s = std::get_if<StartOp>(&op)) {
                RefVoice& r = ref_.voices[static_cast<std::size_t>(s->voice)];
                r.data = s->snapshot.data;
                r.dataRight = s->snapshot.dataRight;
                r.length = s->snapshot.length;
                r.position = s->snapshot.position;
                r.bound = s->snapshot.bound;
                r.loopLength = s->snapshot.loopLength;
                r.flags = s->snapshot.flags;
                // A start discards any waveform still pending on the voice.
                r.pending = nullptr;
            } else if (const auto* p = std::get_if<VolumePanOp>(&op)) {
                RefVoice& r = ref_.voices[static_cast<std::size_t>(p->voice)];
                r.volume = p->volume;
                r.pan = p->pan;
            } else if (const auto* f = std::get_if<FrequencyOp>(&op)) {
                ref_.setFrequency(ref_.voices[static_cast<std::size_t>(f->voice)], f->rate);
            } else if (const auto* w = std::get_if<WaveformOp>(&op)) {
                RefVoice& r = ref_.voices[static_cast<std::size_t>(w->voice)];
                r.pending = w->data;
                r.pendingLength = w->bytes;
                // If the voice carries the flag that an ArmOp sets, the waveform takes effect at
                // once from position 0, with bound, loop length and length all equal to its byte
                // count; either way the flags end up exactly 0x40.
                if (r.flags & 0x20) {
                    r.data = reinterpret_cast<const std::byte*>(w->data);
                    r.dataRight = nullptr;
                    r.bound = r.loopLength = r.length = w->bytes;
                    r.position = 0;
                }
                r.flags = 0x40;
            } else if (const auto* a = std::get_if<ArmOp>(&op)) {
                ref_.voices[static_cast<std::size_t>(a->voice)].flags |= 0x20;
            }
        }
    }

    // Records the tick's offset and replays that tick's script, then sets the frames until the
    // next tick. Example with 881 frames and fraction 65534: the first gap is 881 frames; the next
    // carry makes it 882, and it stays 882 while the low 16 bits keep overflowing.
    void referenceTick(std::uint32_t offset) {
        referenceOffsets_.push_back(offset);
        if (nextScript_ < script_.size()) apply(script_[nextScript_]);
        ++nextScript_;
        if ((accumulator_ & 0xFFFF) + fraction_ > 65535) untilTick_ += 1;
        accumulator_ += fraction_;
        untilTick_ += framesPerTick_;
        // Keeps the gap at least one frame, so the countdown below never starts at zero.
        if (untilTick_ == 0) untilTick_ = 1;
    }

    // Starts from silence, fires a tick at any frame where the countdown reaches zero, then adds
    // every reference voice into that frame.
    std::vector<std::int32_t> referenceFill(std::uint32_t frames) {
        const std::uint32_t channels = ref_.stereo ? 2 : 1;
        std::vector<std::int32_t> out(std::size_t{frames} * channels, 0);
        referenceOffsets_.clear();
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (untilTick_ == 0) referenceTick(i);
            for (auto& v : ref_.voices)
                ref_.voiceFrame(v, out.data() + std::size_t{i} * channels);
            --untilTick_;
        }
        // A tick due exactly at the end of the fill fires with offset `frames`, as the mixer's
        // does. A zero-frame fill fires none, and the first fill ticks at frame 0 because the
        // countdown starts at 0.
        if (frames > 0 && untilTick_ == 0) referenceTick(frames);
        return out;
    }

    std::mt19937 rng_;
    EffectGroupSet groups_;
    ScriptedMixer mixer_;
    RefMixer ref_;
    int active_ = 0;
    std::vector<std::unique_ptr<TestSample>> samples_;
    std::vector<std::unique_ptr<std::vector<std::int8_t>>> waves_;
    std::vector<std::vector<Op>> script_;
    std::size_t nextScript_ = 0;
    std::vector<std::uint32_t> referenceOffsets_;
    // `accumulator_` and `untilTick_` carry over across fills, so the schedule continues from one
    // fill to the next.
    std::uint32_t framesPerTick_ = 0, fraction_ = 0, accumulator_ = 0, untilTick_ = 0;
};

class MixerExact : public ::testing::TestWithParam<SimdPath> {};

TEST_P(MixerExact, FastRoutinesMatchThePerFrameModel) {
    if (!simdPathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
    const SimdPathScope path(GetParam());
    // 400 seeds are tried, stopping at the first failing seed so its trace stays readable.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        ExactRun run(seed);
        run.run();
        if (::testing::Test::HasFailure()) break;
    }
}

// Smoothing reads ahead of the position. A call whose reach lands exactly on
// the sample's last frame (its first, backwards) reads up to it and no
// further; the next call reaches past it and must keep its reads inside.
// The frames around the data hold loud values, and the sample loops, so
// that a sample read from outside would show in the frames after the wrap.
TEST_P(MixerExact, SmoothingReachEndsExactlyOnTheLastFrame) {
    if (!simdPathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
    const SimdPathScope path(GetParam());
    constexpr std::uint32_t kLength = 64, kGuard = 16;
    std::vector<std::int8_t> bytes(kLength + 2 * kGuard, 127);
    std::vector<std::int16_t> words(kLength + 2 * kGuard, 32767);
    for (std::uint32_t i = 0; i < kLength; ++i) {
        // Data values stay within -100 to 99 and -30000 to 29999, so they never equal the loud
        // guard values around them.
        bytes[kGuard + i] = static_cast<std::int8_t>(i * 37 % 200 - 100);
        words[kGuard + i] = static_cast<std::int16_t>(i * 9001 % 60000 - 30000);
    }
    for (const bool sixteen : {false, true}) {
        for (const bool backwards : {false, true}) {
            for (const bool stereo : {false, true}) {
                SCOPED_TRACE(testing::Message() << "16-bit " << sixteen << " backwards "
                                                << backwards << " stereo " << stereo);
                SampleView view;
                view.left = sixteen ? reinterpret_cast<const std::byte*>(words.data() + kGuard)
                                    : reinterpret_cast<const std::byte*>(bytes.data() + kGuard);
                view.length = kLength;
                view.sixteenBit = sixteen;
                EffectGroupSet groups;
                Mixer mixer;
                MixerSettings settings;
                settings.voices = 1;
                settings.stereo = stereo;
                settings.smoothing = true;
                settings.bufferFrames = 512;
                mixer.start(settings, TickTiming{true, 32, 1}, groups);
                mixer.startSample(0, view, 0, 0, kLength,
                                  playmode::Loop | (backwards ? playmode::Backwards : 0));
                mixer.setVolumePan(0, 127, stereo ? -5 : 0);
                mixer.setFrequency(0, 22050); // half a frame per output frame

                RefMixer ref;
                ref.stereo = stereo;
                ref.smoothing = true;
                ref.voiceCount = 1;
                const MixVoice& fast = mixer.voice(0);
                // The reference voice copies the start state from the mixer, as in the random
                // runs, and then gets the same volume, pan and rate.
                RefVoice voice;
                voice.data = fast.data;
                voice.length = fast.length;
                voice.position = fast.position;
                voice.bound = fast.bound;
                voice.loopLength = fast.loopLength;
                voice.flags = fast.flags;
                voice.volume = 127;
                voice.pan = stereo ? -5 : 0;
                ref.setFrequency(voice, 22050);

                // 126 frames reach 63 frames on: exactly the last (or first)
                // frame; the next call goes one beyond, then the loop wraps.
                for (const std::uint32_t frames : {126u, 12u}) {
                    const std::size_t channels = stereo ? 2 : 1;
                    // Both buffers start at zero, and the reference adds its frames into `want`.
                    std::vector<std::int32_t> out(frames * channels), want(frames * channels);
                    mixer.fill(out);
                    for (std::uint32_t f = 0; f < frames; ++f)
                        ref.voiceFrame(voice, want.data() + f * channels);
                    EXPECT_EQ(out, want) << frames << " frames";
                }
            }
        }
    }
}

// Runs each test once on the baseline path and once on AVX2, naming each instance after its path.
INSTANTIATE_TEST_SUITE_P(EveryPath, MixerExact,
                         ::testing::Values(SimdPath::Baseline, SimdPath::Avx2),
                         [](const auto& info) { return std::string(simdPathName(info.param)); });

} // namespace
} // namespace sx::test
