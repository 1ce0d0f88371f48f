/*
 * A slow, frame-by-frame model of one mixer pass over its voices. RefMixer holds the output
 * settings and derives three things from them per voice: a table value for 8-bit data, a
 * power-of-two shift for coarse 16-bit data, and a float-rounded gain for precise 16-bit data.
 * voiceFrame is the entry point for one voice and one frame. It checks that the voice is inside
 * its pass, has renderFrame read, scale, optionally smooth and add the sample, and then calls wrap
 * once the bound is reached. A voice only moves after setFrequency has given it a non-zero step.
 */
#pragma once
// A plain, slow model of the mixer's arithmetic for the exactness tests: one
// frame at a time, every formula written out as it is defined, nothing
// shared with the fast code. The fast routines must match it bit for bit.

#include "audio/mix_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace sx::test {

// Per-voice state. Together, position and frac form a 16.16 read point. The pass runs from
// position towards bound, and loopLength is how far a wrap moves it back. The default flags value
// 0x80 leaves the voice stopped until a test sets it up.
struct RefVoice {
    const std::byte* data = nullptr;
    const std::byte* dataRight = nullptr;
    std::int64_t length = 0;
    std::int64_t position = 0;
    // The fraction below the current frame, always kept under 0x10000 by stepOnce and the
    // smoothing paths.
    std::uint32_t frac = 0;
    std::uint32_t stepInt = 0;
    std::uint32_t stepFrac = 0;
    std::uint8_t flags = 0x80;
    // For a forward pass, the frame the pass ends at; for a backward one, the frame it ends above.
    // voiceFrame stops the voice once the distance to it is zero or negative.
    std::int64_t bound = 0;
    std::int64_t loopLength = 0;
    // A waveform queued for the next forward wrap. It is 8-bit, has pendingLength frames, and is
    // played as one whole loop.
    const std::int8_t* pending = nullptr;
    std::int64_t pendingLength = 0;
    int volume = 0;
    int pan = 0;
    // The three most recent scaled samples per channel, which the smoothing path interpolates or
    // averages. Only smoothing reads or writes them.
    std::array<std::int32_t, 3> historyLeft{};
    std::array<std::int32_t, 3> historyRight{};

    // Besides these four bits, wrap reads 0x40 as "loops" and 0x01 as "ping-pong"; the test
    // expects 0x41 for a ping-pong loop and 0x48 for a backwards loop.
    bool stopped() const { return flags & 0x80; }
    bool backwards() const { return flags & 0x08; }
    bool sixteen() const { return flags & 0x10; }
    bool stereoSample() const { return flags & 0x04; }
};

// Output settings plus the voices. Every derived value is recomputed on each call from the current
// fields, so changing a field takes effect at the next frame.
struct RefMixer {
    bool stereo = false;
    bool precise = true;
    bool smoothing = false;
    bool freePanning = false;
    std::uint32_t voiceCount = 1;
    std::uint32_t level = 100;
    std::uint32_t rate = 44100;
    std::vector<RefVoice> voices;

    // Stereo output without free panning counts voice pairs, so 33 voices count as 16. A single
    // voice stays at 1, so the divisors in tableEntry and scale are never zero for voiceCount ≥ 1.
    std::int64_t effectiveVoices() const {
        std::int64_t n = voiceCount;
        if (stereo && !freePanning && n >= 2) n /= 2;
        return n;
    }

    // Headroom shift for coarse 16-bit mixing. It grows with the voice count and shrinks at high
    // levels.
    int shiftBase() const {
        int base;
        if (voiceCount == 1)
            base = 0;
        else if (voiceCount == 2)
            base = 1;
        else if (voiceCount <= 4)
            base = 2;
        else if (voiceCount <= 8)
            base = 3;
        else if (voiceCount <= 16)
            base = 4;
        else if (voiceCount <= 32)
            base = 5;
        else
            base = 6;
        // Example: 64 mono voices at level 800 start at base 6 and lose one step at each of 200,
        // 400 and 800, giving 3. No step is taken once base reaches 0.
        if (stereo && !freePanning && base > 0) base -= 1;
        if (base > 0 && level >= 200) base -= 1;
        if (base > 0 && level >= 400) base -= 1;
        if (base > 0 && level >= 800) base -= 1;
        // Quiet levels add one shift for each limit they fall below. Level 99 adds 1, level 12
        // adds 4 (8 voices: 3 + 4 = 7), and level 1 adds all 7.
        const std::uint32_t limits[] = {100, 50, 25, 13, 7, 4, 2};
        for (std::uint32_t limit : limits)
            if (level < limit) base += 1;
        return base;
    }

    // Shift that stands in for multiplying by volume/127. Volume 127 needs none, volumes 64 to 126
    // halve, and so on down to 7 for volume 1.
    static int powerShift(int v) {
        if (v == 127) return 0;
        if (v >= 64) return 1;
        if (v >= 32) return 2;
        if (v >= 16) return 3;
        if (v >= 8) return 4;
        if (v >= 4) return 5;
        if (v >= 2) return 6;
        return 7;
    }

    // The byte is read as signed. Example: at volume 127, level 100 and one effective voice, s ×
    // 256 × 127 × 100 / 12700 = s × 256. Division truncates toward zero, so volume 1 maps byte
    // 0xFF to -256 / 127 = -2. The result is clamped to the 16-bit range.
    std::int32_t tableEntry(int volume, std::uint8_t byte) const {
        const std::int64_t s = byte < 128 ? byte : byte - 256;
        std::int64_t value = s * 256 * volume * level / (effectiveVoices() * 12700);
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -32768, 32767));
    }

    // The quotient passes through float so that the model carries the same precision as a gain
    // stored in single precision.
    static double storedGain(std::int64_t numerator, std::int64_t denominator) {
        return static_cast<float>(static_cast<double>(numerator) /
                                  static_cast<double>(denominator));
    }

    // Which output the voice's volume and pan ask for.
    enum Layout { Silent, Mono, Both, LeftOnly, RightOnly, Centre, StereoSample };
    // The order of the tests decides overlapping cases. Volume 0 is silent even in stereo, mono
    // output ignores pan and stereo data, and a stereo sample ignores pan 0 and the hard sides.
    Layout layout(const RefVoice& v) const {
        if (v.volume == 0) return Silent;
        if (!stereo) return Mono;
        if (v.stereoSample()) return StereoSample;
        if (v.pan == 0) return Centre;
        if (v.pan == -16) return LeftOnly;
        if (v.pan == 16) return RightOnly;
        return Both;
    }

    // The volume of one output channel: the table index, shift and gain.
    struct Scale {
        int tableVolume = 0;
        int shift = 0;
        double gain = 0;
    };
    // For hard sides and mono, the voice plays at full volume on one channel. For centre, it plays
    // half volume on both: table volume max(V/2, 1), one more shift, and gain over 25400 = 2 ×
    // 12700.
    Scale scale(const RefVoice& v, bool right) const {
        const std::int64_t n = effectiveVoices();
        const int V = v.volume;
        const int P = v.pan;
        Scale s;
        switch (layout(v)) {
        case Mono:
        case LeftOnly:
        case RightOnly:
            s.tableVolume = V;
            s.shift = shiftBase() + powerShift(V);
            s.gain = storedGain(std::int64_t{V} * level, n * 12700);
            break;
        case Centre:
            s.tableVolume = std::max(V / 2, 1);
            s.shift = shiftBase() + powerShift(V) + 1;
            s.gain = storedGain(std::int64_t{V} * level, n * 25400);
            break;
        case Both:
        case StereoSample: {
            // side runs from 0 to 32 with pan. Example: V 127, P -8 gives left side 24 → 24 × 126
            // / 32 + 1 = 95, and right side 8 → 1008 / 32 + 1 = 32. The +1 keeps a near-silent
            // side at table volume 1 or more.
            const int side = right ? 16 + P : 16 - P;
            s.tableVolume = side * (V - 1) / 32 + 1;
            s.shift = shiftBase() + powerShift(s.tableVolume);
            // 406400 is 32 × 12700, so a side of 32 gives the full one-channel gain.
            s.gain = storedGain(std::int64_t{side} * V * level, n * 406400);
            break;
        }
        case Silent:
            break;
        }
        return s;
    }

    // Any read outside [0, length) throws with the voice's flags, bound and loop in the message. A
    // bad pass therefore fails the test at the frame instead of reading past the data.
    static std::int32_t rawSample(const RefVoice& v, const std::byte* base, std::int64_t p) {
        if (p < 0 || p >= v.length)
            throw std::out_of_range("read outside the sample: frame " + std::to_string(p) + " of " +
                                    std::to_string(v.length) + ", flags " +
                                    std::to_string(v.flags) + ", bound " + std::to_string(v.bound) +
                                    ", loop " + std::to_string(v.loopLength));
        // Sixteen-bit data is read as int16 elements and 8-bit data as int8, both at element index
        // p from base.
        if (v.sixteen()) return reinterpret_cast<const std::int16_t*>(base)[p];
        return reinterpret_cast<const std::int8_t*>(base)[p];
    }

    std::int32_t scaled(const RefVoice& v, const std::byte* base, std::int64_t p, const Scale& s,
                        bool coarse) const {
        const std::int32_t raw = rawSample(v, base, p);
        // 8-bit frames go through the volume table, indexed by the raw byte. Coarse 16-bit data
        // takes the shift from scale, and precise 16-bit data is rounded with nearbyint under the
        // current rounding mode.
        if (!v.sixteen()) return tableEntry(s.tableVolume, static_cast<std::uint8_t>(raw));
        if (coarse) return raw >> s.shift;
        return static_cast<std::int32_t>(std::nearbyint(raw * s.gain));
    }

    // The smoothing loader: the sample at p (kept inside the data), scaled.
    std::int32_t smoothLoad(const RefVoice& v, const std::byte* base, std::int64_t p,
                            const Scale& s) const {
        // Positions the smoothing history asks for beyond either end are pinned to the first or
        // last frame. With length 0 the clamp gives 0 and rawSample throws. Precise 16-bit results
        // are clamped to 16 bits here.
        p = std::clamp<std::int64_t>(p, 0, std::max<std::int64_t>(v.length, 1) - 1);
        const std::int32_t raw = rawSample(v, base, p);
        if (!v.sixteen()) return tableEntry(s.tableVolume, static_cast<std::uint8_t>(raw));
        return std::clamp(static_cast<std::int32_t>(std::nearbyint(raw * s.gain)), -32768, 32767);
    }

    // out points at one frame: out[0] only for mono output, out[0] and out[1] for stereo. Centre
    // adds the single left value to both channels, and mono and left-only both use out[0].
    void add(const RefVoice& v, std::int32_t* out, std::int32_t left, std::int32_t right) const {
        switch (layout(v)) {
        case Mono:
            out[0] += left;
            break;
        case LeftOnly:
            out[0] += left;
            break;
        case RightOnly:
            out[1] += right;
            break;
        case Centre:
            out[0] += left;
            out[1] += left;
            break;
        case Both:
        case StereoSample:
            out[0] += left;
            out[1] += right;
            break;
        case Silent:
            break;
        }
    }

    // Adds the 16-bit fraction and carries into the frame position in the voice's direction.
    // Example: a step of 0.32768 (22050 Hz at 44100) moves one frame every second call. Since frac
    // and stepFrac are both below 0x10000, the carry is 0 or 1.
    void stepOnce(RefVoice& v) const {
        v.frac += v.stepFrac;
        const std::uint32_t carry = v.frac >> 16;
        v.frac &= 0xFFFF;
        if (v.backwards())
            v.position -= v.stepInt + carry;
        else
            v.position += v.stepInt + carry;
    }

    // One output frame of a voice that is inside its pass.
    void renderFrame(RefVoice& v, std::int32_t* out) const {
        // A silent voice still steps, so its position, loop and end match those of an audible
        // voice.
        const Layout l = layout(v);
        if (l == Silent) {
            stepOnce(v);
            return;
        }
        const bool twoChannels = l == Both || l == StereoSample;
        const Scale sl = scale(v, false);
        const Scale sr = scale(v, true);
        // Only a stereo sample reads its right channel from dataRight; the other layouts read the
        // right side from the same data.
        const std::byte* rightData = l == StereoSample ? v.dataRight : v.data;
        if (!smoothing) {
            const bool coarse = !precise;
            // Without smoothing, the frame at the current position is read before stepping. A
            // right-only voice reads one value with the right scale into the right slot.
            const std::int32_t left =
                l == RightOnly ? 0 : scaled(v, v.data, v.position, sl, coarse);
            const std::int32_t right =
                (twoChannels || l == RightOnly) ? scaled(v, rightData, v.position, sr, coarse) : 0;
            add(v, out, left, right);
            stepOnce(v);
            return;
        }
        // Smoothing: the channels and the history each one keeps.
        struct Ch {
            const std::byte* base;
            Scale s;
            std::array<std::int32_t, 3>* h;
        };
        std::vector<Ch> chans;
        // A right-only voice smooths one channel, using the right scale and right history. The
        // other layouts use left, plus right when both channels sound, so y has at most two
        // entries.
        if (l == RightOnly) {
            chans.push_back({v.data, sr, &v.historyRight});
        } else {
            chans.push_back({v.data, sl, &v.historyLeft});
            if (twoChannels) chans.push_back({rightData, sr, &v.historyRight});
        }
        const int dir = v.backwards() ? -1 : 1;
        std::int32_t y[2] = {0, 0};
        // For steps below one frame, each channel is interpolated quadratically through its three
        // history values at t = frac/65536. Example: h = 0, 256, 512 at t = 0.5 gives 256 + 0.5 ×
        // 512/2 + 0 = 384.
        if (v.stepInt == 0) {
            for (std::size_t c = 0; c < chans.size(); ++c) {
                const auto& h = *chans[c].h;
                const double s0 = h[0], s1 = h[1], s2 = h[2];
                const double t = v.frac / 65536.0;
                const double value = s1 + t * (s2 - s0) / 2.0 + t * t * (s0 - 2.0 * s1 + s2) / 2.0;
                y[c] = static_cast<std::int32_t>(std::nearbyint(value));
            }
            // The history moves only when the fraction crosses a whole frame. The newly reached
            // position's sample becomes h[2].
            v.frac += v.stepFrac;
            if (v.frac > 0xFFFF) {
                v.frac -= 0x10000;
                v.position += dir;
                for (auto& ch : chans) {
                    auto& h = *ch.h;
                    h[0] = h[1];
                    h[1] = h[2];
                    h[2] = smoothLoad(v, ch.base, v.position, ch.s);
                }
            }
        } else {
            // For steps of one frame or more, a box average weighted in 1/65536 units. The current
            // frame counts for what is left of it, 65536 - frac.
            std::int64_t sum[2] = {0, 0};
            const std::int64_t startFrac = v.frac;
            for (std::size_t c = 0; c < chans.size(); ++c)
                sum[c] = (65536 - startFrac) * (*chans[c].h)[1];
            // Each call moves one frame, replaces h[1] with the new frame's scaled sample and adds
            // it with the given weight.
            auto loadAll = [&](std::int64_t weight) {
                v.position += dir;
                for (std::size_t c = 0; c < chans.size(); ++c) {
                    (*chans[c].h)[1] = smoothLoad(v, chans[c].base, v.position, chans[c].s);
                    sum[c] += weight * (*chans[c].h)[1];
                }
            };
            // Every whole frame inside the step after the first counts with full weight.
            for (std::uint32_t i = 1; i < v.stepInt; ++i)
                loadAll(65536);
            // A carry out of the fraction adds one more full frame. The final partial frame then
            // counts with the new fraction, and it is loaded even at weight 0 so that h[1] holds
            // the frame the next call starts on.
            v.frac += v.stepFrac;
            if (v.frac > 0xFFFF) {
                v.frac -= 0x10000;
                loadAll(65536);
            }
            loadAll(v.frac);
            // The weights sum to the step in 1/65536 units. Example: step 2.0 from frac 0 gives
            // (65536·h1 + 65536·s(p+1) + 0·s(p+2)) / 131072, the mean of two frames, with the
            // position 2 further on.
            const double divisor =
                static_cast<double>(std::int64_t{v.stepInt} * 65536 + v.stepFrac);
            for (std::size_t c = 0; c < chans.size(); ++c)
                y[c] = static_cast<std::int32_t>(
                    std::nearbyint(static_cast<double>(sum[c]) / divisor));
        }
        if (l == RightOnly)
            add(v, out, 0, y[0]);
        else
            add(v, out, y[0], y[1]);
    }

    // Called once the pass reaches its bound. Without the 0x40 loop bit the voice simply stops.
    void wrap(RefVoice& v) const {
        if (!(v.flags & 0x40)) {
            v.flags |= 0x80;
            return;
        }
        // Ping-pong reverses direction and reflects the position about the bound, so forward bound
        // 7 and position 8 give 6. The result is clamped into the data, and the bound moves one
        // loop length to the other end of the loop.
        if (v.flags & 0x01) {
            const bool wasBackwards = v.backwards();
            v.flags ^= 0x08;
            v.position = 2 * v.bound - v.position;
            v.position =
                std::clamp<std::int64_t>(v.position, 0, std::max<std::int64_t>(v.length - 1, 0));
            v.bound = wasBackwards ? v.bound + v.loopLength : v.bound - v.loopLength;
        } else if (!v.backwards()) {
            v.position -= v.loopLength;
            if (v.pending != nullptr) {
                v.data = reinterpret_cast<const std::byte*>(v.pending);
                v.dataRight = nullptr;
                v.bound = v.loopLength = v.length = v.pendingLength;
            }
        } else {
            v.position += v.loopLength;
        }
    }

    // One frame of one voice: the pass checks, the frame, the wrap.
    void voiceFrame(RefVoice& v, std::int32_t* out) const {
        // The pass checks come before any read. A bound already reached, or a position outside the
        // data, stops the voice without rendering, and this also catches a wrap that left the
        // position still at or past the bound.
        if (v.stopped()) return;
        const std::int64_t distance = v.backwards() ? v.position - v.bound : v.bound - v.position;
        if (distance <= 0 || v.position < 0 || v.position >= v.length) {
            v.flags |= 0x80;
            return;
        }
        renderFrame(v, out);
        // At most one wrap per frame; any remaining overshoot is handled by the check at the start
        // of the next call.
        const bool passed = v.backwards() ? v.position <= v.bound : v.position >= v.bound;
        if (passed) wrap(v);
    }

    // Rates outside 1 to 4194303 Hz stop the voice and leave its step unchanged.
    void setFrequency(RefVoice& v, std::int64_t f) const {
        if (f < 1 || f > 4194303) { // 2^22 - 1 Hz, the highest rate a voice takes
            v.flags |= 0x80;
            return;
        }
        // The whole part is f / rate, and the remainder is scaled to 16 bits and truncated.
        // Example: 22050 at 44100 gives 0 and 32768. A rate so low that both parts are 0 (1 Hz at
        // 100000) stops the voice, because it could never move.
        v.stepInt = static_cast<std::uint32_t>(f / rate);
        v.stepFrac = static_cast<std::uint32_t>((f % rate) * 65536 / rate);
        if (v.stepInt == 0 && v.stepFrac == 0) v.flags |= 0x80;
    }
};

} // namespace sx::test
