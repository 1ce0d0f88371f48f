#pragma once
// Helpers for importer tests: building small modules byte by byte, and
// importing bytes or files without going through the loader.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sx {
class Module;
class WarningList;
} // namespace sx

namespace sx::test {

// A growing little- or big-endian byte image of a file.
class Bytes {
public:
    Bytes& u8(unsigned value);
    Bytes& le16(unsigned value);
    Bytes& le32(std::uint32_t value);
    Bytes& be16(unsigned value);
    Bytes& text(std::string_view text, std::size_t width); // zero-padded
    Bytes& raw(std::span<const std::uint8_t> bytes);
    Bytes& fill(std::size_t count, std::uint8_t value = 0);
    // Pads with zeros up to an absolute size.
    Bytes& padTo(std::size_t size);
    // Overwrites at an absolute position.
    Bytes& putLe16(std::size_t at, unsigned value);
    Bytes& putLe32(std::size_t at, std::uint32_t value);

    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return bytes_; }
    [[nodiscard]] std::vector<std::uint8_t>& data() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

enum class TrackerKind { Mod, S3m, Xm, It, Unknown };

// The kind and (for MOD) the channel count the file's signature gives.
struct TrackerSignature {
    TrackerKind kind = TrackerKind::Unknown;
    int modChannels = 0;
};
TrackerSignature trackerSignature(std::span<const std::uint8_t> bytes);

// Imports bytes held in memory with the importer their signature names;
// its warnings go to `warnings` when given.
std::unique_ptr<Module> importBytes(std::span<const std::uint8_t> bytes,
                                    std::string_view name = "test.mod",
                                    WarningList* warnings = nullptr);

} // namespace sx::test
