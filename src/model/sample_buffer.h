#pragma once
// One channel's sample memory. Kept resident (locked into memory where the
// system allows) so that the audio thread never waits for paging.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sx {

class SampleBuffer {
public:
    SampleBuffer() = default;
    // Zero-filled; throws SX_Error_Nomem.
    explicit SampleBuffer(std::size_t bytes);
    SampleBuffer(SampleBuffer&& other) noexcept;
    SampleBuffer& operator=(SampleBuffer&& other) noexcept;
    ~SampleBuffer();

    [[nodiscard]] std::byte* data() { return data_.get(); }
    [[nodiscard]] const std::byte* data() const { return data_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // A copy of the same size and bytes.
    [[nodiscard]] SampleBuffer clone() const;

private:
    void unlockPages();

    std::unique_ptr<std::byte[]> data_;
    std::size_t size_ = 0;
    bool locked_ = false;
};

} // namespace sx
