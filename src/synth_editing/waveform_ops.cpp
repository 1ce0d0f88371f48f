/*
 * Edits a waveform's signed bytes: generating shapes, range edits, clipboard copies, mixing,
 * resampling, stretching, morphing and line drawing. Range edits take an inclusive byte range
 * clamped into the array and work on the whole array whatever the played length. Shape generation,
 * cutting and mixing go by the played length instead. Every computed sample is clamped to
 * -128..127 before it is stored.
 */
#include "synth_editing/waveform_ops.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace sx {

namespace {

std::int8_t clampByte(int value) {
    return static_cast<std::int8_t>(std::clamp(value, -128, 127));
}

} // namespace

void generateWaveform(Waveform& wave, WaveShape shape, std::uint32_t seed) {
    // Only the played bytes are filled; the rest of the array is kept.
    const int n = static_cast<int>(wave.bytes());
    // The same seed always gives the same noise; a seed of 0 is run as 1.
    std::minstd_rand noise(seed == 0 ? 1 : seed);
    for (int i = 0; i < n; ++i) {
        int v = 0;
        switch (shape) {
        case WaveShape::Sine:
            v = static_cast<int>(std::sin(i * 2.0 * 3.14159265 / n) * 127.0);
            break;
        case WaveShape::Triangle:
            if (i < n / 4) {
                // Rises about 127 per quarter: with 128 bytes, byte 31 is 123, byte 32 is 127,
                // byte 96 is -128 and byte 127 is -5.
                v = i * 508 / n;
            } else if (i < 3 * n / 4) {
                v = 127 - (i - n / 4) * 508 / n;
            } else {
                v = (i - 3 * n / 4) * 508 / n - 128;
            }
            break;
        case WaveShape::Square:
            v = i < n / 2 ? 127 : -128;
            break;
        case WaveShape::SawUp:
            // e.g. 128 bytes run from -128 to 126.
            v = i * 256 / n - 128;
            break;
        case WaveShape::SawDown:
            v = 127 - i * 256 / n;
            break;
        case WaveShape::Noise:
            // Takes bits 8 to 15 of each draw and moves them to -128..127.
            v = static_cast<int>((noise() >> 8) & 0xFF) - 128;
            break;
        case WaveShape::Clear:
            v = 0;
            break;
        }
        wave.data[static_cast<std::size_t>(i)] = clampByte(v);
    }
}

bool setWaveformLengthBytes(Waveform& wave, int bytes) {
    // Odd lengths round down to whole words, e.g. 33 bytes give 16 words.
    if (bytes < 2 || bytes > kWaveformBytes) return false;
    wave.setWords(static_cast<std::uint32_t>(bytes / 2));
    return true;
}

ByteRange clampByteRange(ByteRange range) {
    range.start = std::clamp(range.start, 0, kWaveformBytes - 1);
    range.end = std::clamp(range.end, 0, kWaveformBytes - 1);
    // The ends may come in either order.
    if (range.end < range.start) std::swap(range.start, range.end);
    return range;
}

void clearBytes(Waveform& wave, ByteRange range) {
    range = clampByteRange(range);
    std::fill(wave.data.begin() + range.start, wave.data.begin() + range.end + 1, 0);
}

void reverseBytes(Waveform& wave, ByteRange range) {
    range = clampByteRange(range);
    std::reverse(wave.data.begin() + range.start, wave.data.begin() + range.end + 1);
}

void shiftBytesUp(Waveform& wave, ByteRange range) {
    range = clampByteRange(range);
    if (range.end <= range.start) return;
    // Bytes from start to end - 1 move up one; the byte at end is lost and start gets 0.
    std::copy_backward(wave.data.begin() + range.start, wave.data.begin() + range.end,
                       wave.data.begin() + range.end + 1);
    wave.data[static_cast<std::size_t>(range.start)] = 0;
}

void shiftBytesDown(Waveform& wave, ByteRange range) {
    range = clampByteRange(range);
    if (range.end <= range.start) return;
    // The byte at start is lost and end gets 0.
    std::copy(wave.data.begin() + range.start + 1, wave.data.begin() + range.end + 1,
              wave.data.begin() + range.start);
    wave.data[static_cast<std::size_t>(range.end)] = 0;
}

void doubleBytes(Waveform& wave, ByteRange range) {
    range = clampByteRange(range);
    const int s = range.start;
    // For the range 0..127, h is 63: bytes 0..62 take bytes 0, 2, ..., 124, bytes 63..125 repeat
    // them and bytes 126 and 127 keep their values.
    const int h = (range.end - s) / 2;
    auto at = [&](int i) -> std::int8_t& { return wave.data[static_cast<std::size_t>(i)]; };
    // Reading forward is safe, because s + 2k is never below the byte being written.
    for (int k = 0; k < h; ++k)
        at(s + k) = at(s + 2 * k);
    for (int k = 0; k < h; ++k)
        at(s + h + k) = at(s + k);
}

void scaleBytes(Waveform& wave, ByteRange range, int levelPercent) {
    range = clampByteRange(range);
    for (int i = range.start; i <= range.end; ++i) {
        std::int8_t& v = wave.data[static_cast<std::size_t>(i)];
        // Truncates toward zero and saturates, e.g. 100 at 150% gives 127 and -3 at 50% gives -1.
        v = clampByte(v * levelPercent / 100);
    }
}

void copyBytes(const Waveform& wave, ByteRange range, Waveform& scratch) {
    range = clampByteRange(range);
    const int n = range.end - range.start + 1;
    std::copy_n(wave.data.begin() + range.start, n, scratch.data.begin());
    // The scratch's word count rounds up, e.g. 5 bytes give 3 words.
    scratch.setWords(static_cast<std::uint32_t>((n + 1) / 2));
}

void cutBytes(Waveform& wave, ByteRange range, Waveform& scratch) {
    range = clampByteRange(range);
    copyBytes(wave, range, scratch);
    const int n = range.end - range.start + 1;
    // The rest of the array moves down over the cut range.
    std::copy(wave.data.begin() + range.end + 1, wave.data.end(), wave.data.begin() + range.start);
    const int played = static_cast<int>(wave.bytes());
    // The last n played bytes are zeroed; bytes beyond the played length keep what was shifted
    // into them.
    std::fill(wave.data.begin() + std::max(0, played - n), wave.data.begin() + played, 0);
}

void pasteBytes(Waveform& wave, int at, const Waveform& scratch) {
    at = std::clamp(at, 0, kWaveformBytes - 1);
    int n = static_cast<int>(scratch.bytes());
    // When the scratch fits, the bytes from at move right and those pushed past the array's end
    // are lost.
    if (at + n < kWaveformBytes) {
        std::copy_backward(wave.data.begin() + at, wave.data.end() - n, wave.data.end());
    } else {
        // Otherwise the tail is overwritten without a shift, e.g. 10 bytes pasted at 120 of 128
        // write only 8.
        n = kWaveformBytes - at;
    }
    std::copy_n(scratch.data.begin(), n, wave.data.begin() + at);
}

void mixWaveforms(Waveform& left, const Waveform& right) {
    // Only the shorter played length is mixed; e.g. 127 and -128 average to 0.
    const std::size_t n = 2 * std::min(left.words, right.words);
    for (std::size_t i = 0; i < n; ++i)
        left.data[i] = static_cast<std::int8_t>((left.data[i] + right.data[i]) / 2);
}

void addWaveforms(Waveform& left, const Waveform& right) {
    const std::size_t n = 2 * std::min(left.words, right.words);
    // Saturates, e.g. 100 + 100 gives 127.
    for (std::size_t i = 0; i < n; ++i)
        left.data[i] = clampByte(left.data[i] + right.data[i]);
}

void resampleBytes(std::span<const std::int8_t> from, std::span<std::int8_t> to) {
    const auto length = static_cast<int>(from.size());
    const auto count = static_cast<int>(to.size());
    if (length == 0 || count == 0) return;
    auto source = [&](int i) {
        return static_cast<int>(from[static_cast<std::size_t>(std::min(i, length - 1))]);
    };
    // The source advance per output byte in 1/256ths, e.g. 4 bytes into 8 give 128.
    const int step = length * 256 / count;
    int accumulator = 0; // 1/256ths of a source value since the last whole one
    int position = 0;    // the last whole source value
    int current = source(0);
    for (int k = 0; k < count; ++k) {
        // Growing 4 to 8 gives s0, the mean of s0 and s1, s1, ..., s3, with the last step clamped
        // to s3.
        to[static_cast<std::size_t>(k)] = clampByte(current);
        accumulator += step;
        const int whole = accumulator >> 8;
        if (whole > 0) {
            int sum = 0;
            for (int i = 1; i <= whole; ++i)
                sum += source(position + i);
            // Shrinking averages the source bytes passed, e.g. 8 into 4 gives s0, (s1+s2)/2,
            // (s3+s4)/2, (s5+s6)/2.
            current = sum / whole;
            position += whole;
            accumulator &= 0xFF;
        } else {
            current =
                source(position) + (source(position + 1) - source(position)) * accumulator / 256;
        }
    }
}

int stretchWaveform(Waveform& wave, const Waveform& original, int cursor, int by) {
    const int n = static_cast<int>(wave.bytes());
    // A cursor outside 1..n-1 or a waveform under 2 bytes leaves everything unchanged.
    if (n < 2 || cursor < 1 || cursor > n - 1) return cursor;
    // Clamped so that both parts keep at least one byte.
    const int q = std::clamp(cursor + by, 1, n - 1);
    const std::span<const std::int8_t> source(original.data.data(), static_cast<std::size_t>(n));
    const std::span<std::int8_t> target(wave.data.data(), static_cast<std::size_t>(n));
    // Both parts are taken from original, not from wave, so repeated drags do not compound their
    // rounding.
    resampleBytes(source.first(static_cast<std::size_t>(cursor)),
                  target.first(static_cast<std::size_t>(q)));
    resampleBytes(source.subspan(static_cast<std::size_t>(cursor)),
                  target.subspan(static_cast<std::size_t>(q)));
    return q;
}

void morphWaveform(Waveform& wave, const Waveform& low, const Waveform& high, int step, int steps) {
    if (steps <= 0) return;
    for (std::size_t i = 0; i < wave.data.size(); ++i)
        wave.data[i] = clampByte(low.data[i] + step * (high.data[i] - low.data[i]) / steps);
}

std::int8_t drawnValue(std::int8_t old, int value, bool mix) {
    const int drawn = std::clamp(value, -128, 127);
    // Mixing averages with the old byte, e.g. 100 over 0 gives 50.
    return static_cast<std::int8_t>(mix ? (drawn + old) / 2 : drawn);
}

void drawWaveLine(Waveform& wave, int x0, int v0, int x1, int v1, bool mix, LineStart start) {
    x0 = std::clamp(x0, 0, kWaveformBytes - 1);
    x1 = std::clamp(x1, 0, kWaveformBytes - 1);
    // The line is computed from left to right whichever end it starts at.
    int skipped = start == LineStart::Skipped ? x0 : -1;
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(v0, v1);
    }
    int fixed = v0 * 256;
    // 8.8 fixed point, truncated, so the far end can fall short: 0 to 10 over bytes 0..3 draws 0,
    // 3, 6 and 9.
    const int step = x1 > x0 ? ((v1 - v0) * 256) / (x1 - x0) : 0;
    for (int x = x0; x <= x1; ++x) {
        if (x != skipped) {
            std::int8_t& byte = wave.data[static_cast<std::size_t>(x)];
            byte = drawnValue(byte, fixed / 256, mix);
        }
        fixed += step;
    }
}

} // namespace sx
