#pragma once
// A field that the player changes while it plays (commands set the tempo,
// a track's pan, an instrument's volume or MIDI preset) and that windows and
// the edit layer read at the same time. It is a relaxed atomic: each read
// sees some value the field really held, without taking the audio lock.
// Copies read the current value, so records holding it stay copyable.

#include <atomic>

namespace sx {

template <typename T> class PlayTimeValue {
public:
    constexpr PlayTimeValue(T value = T{}) noexcept : value_(value) {} // NOLINT: a plain value
    PlayTimeValue(const PlayTimeValue& other) noexcept : value_(other.load()) {}
    PlayTimeValue& operator=(const PlayTimeValue& other) noexcept {
        store(other.load());
        return *this;
    }
    PlayTimeValue& operator=(T value) noexcept {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); } // NOLINT: reads as the value it holds

    [[nodiscard]] T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }
    bool operator==(const PlayTimeValue& other) const noexcept { return load() == other.load(); }
    bool operator==(T value) const noexcept { return load() == value; }

private:
    std::atomic<T> value_;
};

} // namespace sx
