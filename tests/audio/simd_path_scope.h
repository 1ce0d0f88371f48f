#pragma once
// Runs a test on one instruction set path and puts the previous one back.

#include "audio/simd_path.h"

namespace sx::test {

class SimdPathScope {
public:
    explicit SimdPathScope(SimdPath path) : previous_(simdPath()) { useSimdPath(path); }
    ~SimdPathScope() { useSimdPath(previous_); }
    SimdPathScope(const SimdPathScope&) = delete;
    SimdPathScope& operator=(const SimdPathScope&) = delete;

private:
    SimdPath previous_;
};

} // namespace sx::test
