#pragma once
// A mix source for output tests: a known signal that never repeats within a
// test, so any gap, repeat or reordering of what the device plays shows.
// Each fill call is logged.

#include "audio/mix_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sx::test {

class CountingSource {
public:
    // The value of sample `n` of the stream (never 0, so silence is apart).
    static std::int32_t value(std::uint64_t n) {
        const auto hashed = static_cast<std::uint32_t>(n * 2654435761u) >> 16;
        const std::int32_t v = static_cast<std::int32_t>(hashed) - 32768;
        return v != 0 ? v : 1;
    }

    MixSource source() { return {this, &CountingSource::fill, &CountingSource::prepare}; }

    // The first `samples` values of the stream as the device gets them.
    static std::vector<std::int32_t> expected(std::size_t samples) {
        std::vector<std::int32_t> out(samples);
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = value(i);
        return out;
    }

    std::uint64_t produced = 0;           // samples handed out so far
    std::vector<std::size_t> fillBytes32; // one entry per fill call
    std::uint32_t preparedFrames = 0;
    bool prepareResult = true;

private:
    static void fill(void* context, std::int32_t* buffer, std::size_t bytes32) {
        auto& self = *static_cast<CountingSource*>(context);
        self.fillBytes32.push_back(bytes32);
        for (std::size_t i = 0; i < bytes32 / 4; ++i)
            buffer[i] = value(self.produced++);
    }
    static bool prepare(void* context, std::uint32_t frames) {
        auto& self = *static_cast<CountingSource*>(context);
        self.preparedFrames = frames;
        return self.prepareResult;
    }
};

} // namespace sx::test
