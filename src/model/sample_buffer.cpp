/*
 * Allocates zero-filled sample memory, tries to lock it into RAM, and undoes the lock when the
 * memory is released or handed over.
 */
#include "model/sample_buffer.h"

#include "model/alloc.h"

#include <cstring>
#include <sys/mman.h>

namespace sx {

SampleBuffer::SampleBuffer(std::size_t bytes) : size_(bytes) {
    if (bytes == 0) return;
    try {
        data_ = std::make_unique<std::byte[]>(bytes);
    } catch (const std::bad_alloc&) {
        size_ = 0;
        throwNomem(bytes);
    }
    // Best effort: without the privilege the pages simply stay pageable.
    locked_ = ::mlock(data_.get(), bytes) == 0;
}

SampleBuffer::SampleBuffer(SampleBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_), locked_(other.locked_) {
    // The moved-from buffer owns nothing and claims no lock, so its destructor never calls
    // munlock.
    other.size_ = 0;
    other.locked_ = false;
}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept {
    if (this != &other) {
        // Our own pages are unlocked before our memory is replaced by the other's.
        unlockPages();
        data_ = std::move(other.data_);
        size_ = other.size_;
        locked_ = other.locked_;
        other.size_ = 0;
        other.locked_ = false;
    }
    return *this;
}

SampleBuffer::~SampleBuffer() {
    unlockPages();
}

void SampleBuffer::unlockPages() {
    if (locked_ && data_) ::munlock(data_.get(), size_);
    locked_ = false;
}

SampleBuffer SampleBuffer::clone() const {
    SampleBuffer copy(size_);
    // A zero-size buffer has no memory to copy, so the copy is empty too.
    if (size_ != 0) std::memcpy(copy.data(), data(), size_);
    return copy;
}

} // namespace sx
