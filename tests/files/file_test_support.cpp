/*
 * Provides test scaffolding: a folder made by mkdtemp under the temporary directory and deleted
 * with its contents by the destructor, binary whole-file read and write that throw on failure, and
 * byte generators that give the same output for the same seed. patternedBytes mixes random
 * phrases, runs of one value and copies of earlier bytes.
 */
#include "file_test_support.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace sx::test {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sx-files-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer, so pattern then holds the created
    // path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Restoring owner permissions first lets remove_all enter folders a test locked; errors are
    // ignored so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> noiseBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

std::vector<std::uint8_t> patternedBytes(std::size_t n, std::uint32_t seed) {
    // Short noise phrases repeated at varying distances, runs of one value,
    // and fresh noise: matches of every length and distance.
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n);
    while (bytes.size() < n) {
        const unsigned kind = generator() % 4;
        const std::size_t length = 1 + generator() % 40;
        // The first 64 bytes are always noise, so the back-reference branch never takes a modulo
        // by zero.
        if (kind == 0 || bytes.size() < 64) {
            for (std::size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<std::uint8_t>(generator()));
        } else if (kind == 1) {
            // A run is three times length, e.g. length 10 gives 30 equal bytes.
            bytes.insert(bytes.end(), length * 3, static_cast<std::uint8_t>(generator()));
        } else {
            const std::size_t distance =
                1 + generator() % std::min<std::size_t>(bytes.size(), 6000);
            // The index moves as bytes grows, so distance below length repeats a phrase; distance
            // 1 repeats the last byte.
            for (std::size_t i = 0; i < length; ++i)
                bytes.push_back(bytes[bytes.size() - distance]);
        }
    }
    // The last chunk can overshoot n by up to 119 bytes, which resize trims.
    bytes.resize(n);
    return bytes;
}

} // namespace sx::test
