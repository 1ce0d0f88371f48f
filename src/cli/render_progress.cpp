#include "cli/render_progress.h"

#include <algorithm>

namespace sx::cli {

RenderProgressMeter::RenderProgressMeter(const RecordSettings& settings)
    : passes_(std::max<std::uint32_t>(settings.repeatPasses, 1)),
      frameLimit_(settings.repeatPasses == 0 ? settings.maxFrames : 0) {}

std::uint32_t RenderProgressMeter::update(const RenderStep& step) {
    double fraction = 0;
    if (step.end != RecordEnd::Requested) {
        fraction = 1; // a repeating song has wrapped to its first entry by now
    } else if (frameLimit_ != 0) {
        fraction = static_cast<double>(step.frames) / static_cast<double>(frameLimit_);
    } else {
        // Jumps back inside the song count as wraps too; the pass count
        // caps them, and the bar only ever grows.
        if (step.position < lastPosition_) wraps_ = std::min(wraps_ + 1, passes_ - 1);
        lastPosition_ = step.position;
        const double within =
            static_cast<double>(step.position) / static_cast<double>(std::max(step.entries, 1u));
        fraction = (wraps_ + std::min(within, 1.0)) / passes_;
    }
    const auto permille = static_cast<std::uint32_t>(std::clamp(fraction, 0.0, 1.0) * 1000);
    permille_ = std::max(permille_, permille);
    return permille_;
}

} // namespace sx::cli
