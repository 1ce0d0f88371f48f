#pragma once
// The taps of the windowed-sinc interpolator (the high-quality mixing
// mode): each output frame is the sum of the eight samples around its read
// position, each weighed by the Kaiser-windowed sinc at its distance. The
// weights come from a polyphase table of 4096 fractions of a frame, as
// 14-bit fixed-point integers that sum to exactly one in every row (so a
// constant passes unchanged). Integer weights make the sums exact, hence
// the same on every instruction set, and let one multiply-add instruction
// weigh eight samples.
//
// Up to a step of one frame (a sample played at or below the output rate)
// the cutoff sits just below the sample's own Nyquist frequency. Faster
// steps would fold everything above the output's Nyquist frequency back
// into the band, so their tables have the cutoff lowered in proportion to
// the step, in a few step ranges.

#include <array>
#include <cstdint>

namespace sx {

struct SincTable {
    static constexpr int kTaps = 8;
    static constexpr int kPhaseBits = 12;
    static constexpr int kPhases = 1 << kPhaseBits;
    static constexpr int kWeightBits = 14; // a row sums to 1 << kWeightBits
    // The first tap weighs the sample three frames before the read
    // position's frame; the fourth, that frame itself.
    static constexpr int kTapsBefore = 3;
    static constexpr int kTapsAfter = kTaps - kTapsBefore - 1;
    using Row = std::array<std::int16_t, kTaps>;
    // rows[p]: the weights for the fraction p / kPhases of a frame.
    alignas(16) std::array<Row, kPhases> rows;
    double cutoff = 1.0; // relative to the sample's Nyquist frequency
};

// The table for a voice's 16.16 step. The tables are built on first use;
// the mixer asks once when it starts, so that no fill builds them.
[[nodiscard]] const SincTable& sincTableForStep(std::uint64_t step);

// The interpolator's design, quoted with its measurements: the Kaiser
// window's shape, and how far below the Nyquist frequency the cutoff sits.
inline constexpr double kSincKaiserBeta = 7.0;
inline constexpr double kSincCutoffScale = 0.85;

} // namespace sx
