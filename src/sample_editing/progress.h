#pragma once
// Progress of a long operation (filter, period estimate, recording): the
// operation calls back now and then; answering false aborts it.

#include <cstdint>
#include <functional>

namespace sx {

struct ProgressStep {
    int percent = 0;
    // What the operation has found so far, where it has something to show:
    // the best period of the period estimate, the frames recorded.
    std::uint64_t value = 0;
    // The loudest magnitude (0..32768) of what a recording received last.
    std::int32_t peak = 0;
};

using Progress = std::function<bool(const ProgressStep&)>;

// Calls `progress` when there is one; true (go on) when there is none.
inline bool reportProgress(const Progress& progress, const ProgressStep& step) {
    return !progress || progress(step);
}

} // namespace sx
