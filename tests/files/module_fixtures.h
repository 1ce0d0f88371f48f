#pragma once
// Modules and files for the module-format tests: a generated module that
// uses every feature the format stores, temporary files, and the bytes of a
// file as a vector that tests can patch.

#include "model/module.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sx::test {

// Three songs (the third GM/XG-compatible), blocks with several pages and
// extension bytes, every sequence command, MIDI messages, controller slots,
// effect groups, track names; 8/16-bit mono/stereo samples, a synth, a
// hybrid, a MIDI instrument, a named slot without sound and an unnamed
// sample that no note uses.
std::unique_ptr<Module> makeRichModule();

// A file name in a fresh temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(std::string_view name = "module.srx");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::vector<std::uint8_t> bytes() const;
    void write(const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path folder_;
    std::string path_;
};

// Big-endian numbers in a byte vector.
std::uint32_t getU32(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint16_t getU16(const std::vector<std::uint8_t>& bytes, std::size_t at);
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);

} // namespace sx::test
