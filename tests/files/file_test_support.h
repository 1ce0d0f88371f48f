#pragma once
// Helpers for file layer tests: a scratch folder and whole-file access.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace sx::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object ends.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }
    // Names of everything in the folder (to find leftover temporary files).
    [[nodiscard]] std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Deterministic bytes: noise, or noise with repeats that compress well.
std::vector<std::uint8_t> noiseBytes(std::size_t n, std::uint32_t seed = 1);
std::vector<std::uint8_t> patternedBytes(std::size_t n, std::uint32_t seed = 1);

} // namespace sx::test
