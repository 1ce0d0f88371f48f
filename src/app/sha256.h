#pragma once
// SHA-256, for content fingerprints in the module dump.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sx {

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    // Finishes the digest; the object must not be updated afterwards.
    std::array<std::uint8_t, 32> finish();
    // Lower-case hexadecimal of the finished digest.
    std::string finishHex();

    static std::string hex(std::span<const std::uint8_t> bytes);

private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t totalBytes_ = 0;
};

} // namespace sx
