// Levels of rendered songs: for each RIFF WAVE file (16-bit PCM or 32-bit
// float) prints one tab-separated line of its loudness figures, so that the
// renders of two builds can be set side by side (scripts/corpus-levels.sh):
//
//   name  seconds  rms_dbfs  lufs  peak_dbfs  lr_correlation  over_full_scale  at_16bit_limit
//
// RMS and peak are over every value of every channel (full scale 1.0, so a
// full-scale sine has an RMS of -3.01 dBFS); the loudness is the integrated
// loudness of EBU R128 (libebur128), which leaves silent stretches out. The
// correlation is that of the left and right channels (sum L·R / sqrt(sum L²
// · sum R²)): 1 for a centred mono mix, 0 for unrelated sides; "mono" for
// one channel. "over" counts float values beyond full scale (a 16-bit file
// would have to clip or limit them), "at limit" the values at a 16-bit
// extreme (32767 or -32768): in a 16-bit file what clipping leaves behind,
// or a mix that reaches exactly -32768 (two 8-bit voices at -128 a side).

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Levels {
    double lufs = -HUGE_VAL;
    std::uint64_t frames = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    double sumSquares = 0;
    double peak = 0;
    double sumLR = 0, sumLL = 0, sumRR = 0;
    std::uint64_t over = 0;
    std::uint64_t atLimit = 0;
};

std::uint32_t le(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint32_t{p[i]} << (8 * i);
    return value;
}

// Reads the file; false with a message when it is no WAVE we take.
bool measure(const std::string& path, Levels& levels) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        std::fprintf(stderr, "wav_levels: %s is not a WAVE file\n", path.c_str());
        return false;
    }
    std::uint32_t tag = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataBytes = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = le(&bytes[at + 4], 4);
        const unsigned char* body = &bytes[at + 8];
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
            tag = le(body, 2);
            levels.channels = le(body + 2, 2);
            levels.rate = le(body + 4, 4);
            bits = le(body + 14, 2);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            data = body;
            dataBytes = available;
        }
        at += 8 + size + (size & 1);
    }
    const bool floats = tag == 3 && bits == 32;
    const bool pcm16 = tag == 1 && bits == 16;
    if (data == nullptr || levels.channels == 0 || levels.channels > 2 || (!floats && !pcm16)) {
        std::fprintf(stderr, "wav_levels: %s: only 16-bit PCM and 32-bit float, 1 or 2 channels\n",
                     path.c_str());
        return false;
    }
    const std::size_t width = bits / 8;
    levels.frames = dataBytes / (width * levels.channels);
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
        ebur128_init(levels.channels, levels.rate, EBUR128_MODE_I),
        [](ebur128_state* state) { ebur128_destroy(&state); });
    std::vector<double> frame(levels.channels);
    for (std::uint64_t f = 0; f < levels.frames; ++f) {
        double value[2] = {0, 0};
        for (std::uint32_t c = 0; c < levels.channels; ++c) {
            const unsigned char* p = data + (f * levels.channels + c) * width;
            double v;
            if (floats) {
                float x;
                const std::uint32_t word = le(p, 4);
                std::memcpy(&x, &word, 4);
                v = x;
                if (std::fabs(v) > 1.0) ++levels.over;
                if (v >= 32767.0 / 32768.0 || v <= -1.0) ++levels.atLimit;
            } else {
                const auto word = static_cast<std::int16_t>(le(p, 2));
                if (word == 32767 || word == -32768) ++levels.atLimit;
                v = word / 32768.0;
            }
            value[c] = v;
            levels.sumSquares += v * v;
            levels.peak = std::max(levels.peak, std::fabs(v));
        }
        if (meter) {
            std::copy_n(value, levels.channels, frame.begin());
            ebur128_add_frames_double(meter.get(), frame.data(), 1);
        }
        if (levels.channels == 2) {
            levels.sumLR += value[0] * value[1];
            levels.sumLL += value[0] * value[0];
            levels.sumRR += value[1] * value[1];
        }
    }
    if (meter) ebur128_loudness_global(meter.get(), &levels.lufs);
    return true;
}

double decibels(double value) {
    return value > 0 ? 20 * std::log10(value) : -999.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wav_levels FILE.wav...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Levels levels;
        if (!measure(argv[i], levels)) {
            status = 1;
            continue;
        }
        const double values = static_cast<double>(levels.frames) * levels.channels;
        const double rms = values > 0 ? std::sqrt(levels.sumSquares / values) : 0;
        char correlation[32] = "mono";
        if (levels.channels == 2) {
            const double denominator = std::sqrt(levels.sumLL * levels.sumRR);
            std::snprintf(correlation, sizeof correlation, "%.3f",
                          denominator > 0 ? levels.sumLR / denominator : 0.0);
        }
        std::printf("%s\t%.1f\t%.1f\t%.1f\t%.1f\t%s\t%llu\t%llu\n",
                    std::filesystem::path(argv[i]).stem().string().c_str(),
                    levels.rate > 0 ? static_cast<double>(levels.frames) / levels.rate : 0.0,
                    decibels(rms), std::isfinite(levels.lufs) ? levels.lufs : -999.0,
                    decibels(levels.peak), correlation,
                    static_cast<unsigned long long>(levels.over),
                    static_cast<unsigned long long>(levels.atLimit));
    }
    return status;
}
