#pragma once
// A stored MIDI message (a system-exclusive dump and the like). Its guard
// serialises the editor and the MIDI output thread: every read-modify-write of
// the buffer holds it, and sending holds it until the output is done.

#include "app/text.h"
#include "platform/lock_order.h"

#include <cstdint>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class MidiMessage {
public:
    // Names are model text (see app/text.h), limited in characters: each is
    // one byte in a module file.
    static constexpr std::size_t kMaxNameLength = 20;

    MidiMessage() = default;
    MidiMessage(const MidiMessage& other);
    MidiMessage& operator=(const MidiMessage&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string_view name) { name_ = boundedText(name, kMaxNameLength); }

    [[nodiscard]] std::uint32_t length() const { return static_cast<std::uint32_t>(data_.size()); }
    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return data_; }
    // Keeps the common prefix and zero-fills new bytes; 0 frees the buffer.
    void resize(std::uint32_t length);
    void assign(std::vector<std::uint8_t> bytes);
    // Moves the tail up and zero-fills the gap.
    void insert(std::uint32_t at, std::uint32_t count);
    // Refused (false) when at + count exceeds the length or count is not
    // below the length.
    bool erase(std::uint32_t at, std::uint32_t count);
    // Past the end: reads give 0, writes do nothing.
    [[nodiscard]] std::uint8_t byte(std::uint32_t at) const;
    void setByte(std::uint32_t at, std::uint8_t value);
    // Exchanges the bytes with `bytes`, for the edit layer: new contents are
    // built outside the locks and swapped in, the old kept for undo.
    void swapData(std::vector<std::uint8_t>& bytes) { data_.swap(bytes); }

    // The guard (platform::LockRank::MessageGuard). acquire() waits until
    // the message is free; the thread that acquired it releases it.
    void acquire() {
        const bool checked = platform::lockChecksEnabled();
        if (checked)
            platform::checkLockOrder(&guard_, platform::LockRank::MessageGuard, kGuardName, false);
        guard_.acquire();
        if (checked) platform::noteLockTaken(&guard_, platform::LockRank::MessageGuard, kGuardName);
    }
    void release() {
        if (platform::lockChecksEnabled()) platform::noteLockReleased(&guard_);
        guard_.release();
    }

    bool operator==(const MidiMessage& other) const {
        return name_ == other.name_ && data_ == other.data_;
    }

private:
    static constexpr const char* kGuardName = "MIDI message guard";
    std::string name_;
    std::vector<std::uint8_t> data_;
    std::binary_semaphore guard_{1};
};

// The kinds and parts a controller command slot's type packs.
enum class ControllerKind { Standard = 0, RPN = 1, NRPN = 2 };
enum class ControllerPart { MSB = 0, LSB = 1, Fine14Bit = 2 };

// What player commands 0x31..0x3F send (one slot each).
class ControllerCommandSlot {
public:
    static constexpr std::uint32_t kMaxNumber = 16383;
    static constexpr std::uint32_t kMaxType = 8;

    [[nodiscard]] std::uint32_t number() const { return number_; }
    [[nodiscard]] std::uint32_t type() const { return type_; }
    void setNumber(std::uint32_t number) { number_ = std::min(number, kMaxNumber); }
    void setType(std::uint32_t type) { type_ = std::min(type, kMaxType); }

    [[nodiscard]] ControllerKind kind() const;
    [[nodiscard]] ControllerPart part() const;
    // Changing the kind keeps the part, and the other way round.
    void setKind(ControllerKind kind);
    void setPart(ControllerPart part);
    static std::uint32_t typeOf(ControllerKind kind, ControllerPart part);

    bool operator==(const ControllerCommandSlot&) const = default;

private:
    std::uint32_t number_ = 0;
    std::uint32_t type_ = 0;
};

} // namespace sx
