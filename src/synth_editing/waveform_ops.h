#pragma once
// Operations on a synthsound waveform's bytes: the generators, the range
// operations, the operations between the two panes, drawing, stretch and
// morph. Every operation works on byte positions 0..127; divisions
// truncate toward zero.

#include "model/synth_sound.h"

#include <cstdint>
#include <span>

namespace sx {

inline constexpr int kWaveformBytes = static_cast<int>(Waveform::kMaxWords * 2);

// ---- Generators --------------------------------------------------------------

enum class WaveShape { Sine, Triangle, Square, SawUp, SawDown, Noise, Clear };
// Fills the played bytes (length × 2) with one cycle of the shape; `seed`
// drives the noise.
void generateWaveform(Waveform& wave, WaveShape shape, std::uint32_t seed = 0);

// ---- Length ------------------------------------------------------------------

// The "Length:" spin: value / 2 words for values 2..128 (odd values are
// halved down). False for a value outside.
bool setWaveformLengthBytes(Waveform& wave, int bytes);

// ---- Range operations (bytes s..e inclusive) -----------------------------------

struct ByteRange {
    int start = 0; // also the cursor
    int end = 0;
};
// Limited to 0..127 with start <= end.
[[nodiscard]] ByteRange clampByteRange(ByteRange range);

void clearBytes(Waveform& wave, ByteRange range);
void reverseBytes(Waveform& wave, ByteRange range);
// ">>": bytes s..e-1 move up one place, byte s becomes 0.
void shiftBytesUp(Waveform& wave, ByteRange range);
// "<<": bytes s+1..e move down one place, byte e becomes 0.
void shiftBytesDown(Waveform& wave, ByteRange range);
// "Double": the range holds its shape twice, at double speed.
void doubleBytes(Waveform& wave, ByteRange range);
// v = v × level / 100, limited to -128..127.
void scaleBytes(Waveform& wave, ByteRange range, int levelPercent);

// "Copy": bytes s..e at the start of `scratch`, whose length becomes
// (n + 1) / 2 words.
void copyBytes(const Waveform& wave, ByteRange range, Waveform& scratch);
// "Cut": as Copy, then the bytes after e move down to s and the last n bytes
// of the played length become 0.
void cutBytes(Waveform& wave, ByteRange range, Waveform& scratch);
// "Paste": the scratch bytes inserted at `at` (later bytes move up, those
// pushed past 127 are lost; at most 128 - at bytes are pasted). The
// waveform's length does not change.
void pasteBytes(Waveform& wave, int at, const Waveform& scratch);

// ---- Between the panes ---------------------------------------------------------

// "< Mix": left = (left + right) / 2 below 2 × the smaller length.
void mixWaveforms(Waveform& left, const Waveform& right);
// "< Add": left = left + right there, limited to -128..127.
void addWaveforms(Waveform& left, const Waveform& right);

// ---- Stretch and morph -----------------------------------------------------------

// Resamples `from` values into `to.size()` values: a running average where
// values are dropped, linear interpolation where they are added.
void resampleBytes(std::span<const std::int8_t> from, std::span<std::int8_t> to);
// "Stretch": with the cursor at p, part 0..p-1 of `original` is resampled
// into 0..q-1 and part p..n-1 into q..n-1, where q = p + by limited to
// 1..n-1 (n = the played bytes). Returns q (the new cursor).
int stretchWaveform(Waveform& wave, const Waveform& original, int cursor, int by);
// "Morph": every waveform strictly between lo and hi becomes the step-wise
// blend of the two, byte by byte over all 128 bytes.
void morphWaveform(Waveform& wave, const Waveform& low, const Waveform& high, int step, int steps);

// ---- Drawing --------------------------------------------------------------------

// What a drawn value becomes: with mix on, the average with the old value.
[[nodiscard]] std::int8_t drawnValue(std::int8_t old, int value, bool mix);
// Which bytes of a line are drawn: both ends (Line mode), or all but the
// start (a freehand stroke goes on from a byte it has drawn already).
enum class LineStart { Drawn, Skipped };
// Line mode: from (x0, v0) to (x1, v1) in 8.8 fixed point (value × 256
// stepping by the y difference × 256 / the x difference), each byte in
// between set to the integer part.
void drawWaveLine(Waveform& wave, int x0, int v0, int x1, int v1, bool mix,
                  LineStart start = LineStart::Drawn);

} // namespace sx
