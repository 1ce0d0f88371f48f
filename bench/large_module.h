#pragma once
// A large module for the load and save benchmarks: 500 blocks of 64 tracks
// by 256 lines with 2 pages, and 40 MB of 16-bit stereo samples.

#include "model/module.h"

#include <cstdint>
#include <memory>

namespace sx::bench {

std::unique_ptr<Module> makeLargeModule();
// Bytes the module's cells and samples take in memory.
std::uint64_t modelBytes(const Module& module);

} // namespace sx::bench
