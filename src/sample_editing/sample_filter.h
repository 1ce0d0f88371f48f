#pragma once
// The sample editor's windowed-sinc FIR filter (Hamming window): low-pass,
// high-pass, band-pass and band-stop, without delay (each output frame is
// centred on its own input frame).

#include "sample_editing/progress.h"
#include "sample_editing/sample_range.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sx {

class SampleData;

enum class SampleFilterType { Lowpass = 0, Highpass = 1, Bandpass = 2, Bandstop = 3 };

struct FilterRequest {
    SampleFilterType type = SampleFilterType::Lowpass;
    double lowerHz = 0; // "Lower Frequency (Hz):"
    double upperHz = 0; // "Upper Frequency (Hz):", band filters only
    double gainDb = 0;  // "Gain (dB):"
};

inline constexpr std::string_view kFilterWidthText =
    "The upper frequency must be above the lower frequency, and both above 0 Hz.";

// The transition width the tap count is designed for: the lower frequency
// for low-pass and high-pass, upper - lower for the band filters. A width of
// 0 or less cannot be filtered (the tap count would be infinite or
// negative).
[[nodiscard]] double filterWidth(const FilterRequest& request);
[[nodiscard]] bool filterUsable(const FilterRequest& request);

// The kernel's tap count N (odd) for a sample rate; throws SX_Error_Misc
// (kFilterWidthText) for an unusable request.
[[nodiscard]] std::uint64_t filterTapCount(const FilterRequest& request, std::uint32_t rate);
// The first M + 1 taps (N = 2M + 1): the side taps k = -M..-1, then the
// centre; the kernel is symmetric. Throws as filterTapCount, and
// SX_Error_Nomem when it cannot be held.
[[nodiscard]] std::vector<float> designFilter(const FilterRequest& request, std::uint32_t rate);

// Filters the range channel by channel. Progress is reported every 21
// frames as frames done × 100 / (frames × channels); an abort stops at once
// and keeps the frames already filtered. Returns false when aborted.
bool applyFilter(SampleData& data, const SampleRange& range, const std::vector<float>& halfKernel,
                 const Progress& progress = {});

} // namespace sx
