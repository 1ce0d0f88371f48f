/*
 * Provides helpers the sample-file tests share. Bytes assembles file contents field by field,
 * TempDir supplies a private folder whose file and write give paths inside it, and readFile reads
 * a written file back. runCommand and haveSox run shell commands such as sox. interleavedValues
 * and asInt16 bring a loaded sample and sox's raw output into the same list of 16-bit values.
 * randomSample makes seeded data that repeats from run to run.
 */
#pragma once
// Helpers for sample-file tests: byte builders, temporary files, running sox.

#include "model/module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sx::test {

// Builds file content in either byte order.
class Bytes {
public:
    Bytes& text(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& u8(std::uint8_t v) {
        data.push_back(v);
        return *this;
    }
    // Wider values are built from narrower ones, with be32 writing its high half first and le32
    // its low half first, so 20 becomes 00 00 00 14 or 14 00 00 00.
    Bytes& be16(std::uint16_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
    Bytes& be32(std::uint32_t v) { return be16(std::uint16_t(v >> 16)).be16(std::uint16_t(v)); }
    Bytes& le16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    Bytes& le32(std::uint32_t v) { return le16(std::uint16_t(v)).le16(std::uint16_t(v >> 16)); }
    Bytes& zeros(std::size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& raw(const std::vector<std::uint8_t>& bytes) {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    std::vector<std::uint8_t> data;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        // The counter is shared by every TempDir in the process and the process id differs between
        // processes, so two folders made in one run get different names.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("sonorix-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Overwrites any file of that name and returns its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string target = file(name);
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return target;
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell command and returns its standard output (binary safe).
inline std::vector<std::uint8_t> runCommand(const std::string& command, int* status = nullptr) {
    std::vector<std::uint8_t> output;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the pipe cannot be opened, the output is empty and status is left untouched.
    if (pipe == nullptr) return output;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.insert(output.end(), buffer, buffer + n);
    const int result = ::pclose(pipe);
    // The value is pclose's wait status, 0 only when the command exited with 0.
    if (status != nullptr) *status = result;
    return output;
}

inline bool haveSox() {
    int status = -1;
    runCommand("sox --version >/dev/null 2>&1", &status);
    // A failed popen leaves status at -1, so this also reports false.
    return status == 0;
}

// A slot's values interleaved per frame, as sox's raw signed 16-bit output.
inline std::vector<std::int16_t> interleavedValues(const SampleData& data) {
    std::vector<std::int16_t> values;
    const int channels = data.stereo() ? 2 : 1;
    for (std::uint32_t frame = 0; frame < data.length(); ++frame)
        for (int channel = 0; channel < channels; ++channel)
            values.push_back(data.value(frame, channel));
    return values;
}

inline std::vector<std::int16_t> asInt16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> values(bytes.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return values;
}

// Random sample data of the given shape.
inline std::unique_ptr<SampleData> randomSample(std::uint32_t frames, bool stereo, bool sixteen,
                                                unsigned seed) {
    auto data = std::make_unique<SampleData>(frames, stereo, sixteen);
    // The same seed gives the same values, and the cast keeps the low 16 bits of each 32-bit draw.
    std::mt19937 random(seed);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < (stereo ? 2 : 1); ++channel)
            data->setValue(frame, channel, static_cast<std::int16_t>(random()));
    return data;
}

} // namespace sx::test
