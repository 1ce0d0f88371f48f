/*
 * Implements the byte edits of a stored MIDI message and the packing of a controller command
 * slot's type number into a kind and a part. Resizing and inserting build a new buffer of the
 * target size, copy the kept bytes into it and move it into place. Erasing works in place. The
 * slot's kind and part are always derived from the single stored type value and written back
 * through typeOf.
 */
#include "model/midi_message.h"

#include "model/alloc.h"

#include <algorithm>

namespace sx {

// Only the name and bytes are copied: the copy's guard comes from its member initialiser, so it
// starts free even if the source is held.
MidiMessage::MidiMessage(const MidiMessage& other) : name_(other.name_), data_(other.data_) {}

void MidiMessage::resize(std::uint32_t length) {
    if (length == 0) {
        data_.clear();
        data_.shrink_to_fit();
        return;
    }
    auto grown = allocateVector<std::uint8_t>(length);
    // Copies the shorter of the old and new sizes, so 10 bytes resized to 4 keep bytes 0..3, and 4
    // bytes resized to 10 keep all four.
    std::copy_n(data_.begin(), std::min<std::size_t>(length, data_.size()), grown.begin());
    data_ = std::move(grown);
}

void MidiMessage::assign(std::vector<std::uint8_t> bytes) {
    data_ = std::move(bytes);
}

void MidiMessage::insert(std::uint32_t at, std::uint32_t count) {
    if (count == 0) return;
    // An offset past the end becomes the end, so with length 5, insert(9, 2) adds two bytes after
    // the last one.
    at = std::min(at, length());
    // Summing in size_t keeps a large count from wrapping the 32-bit length.
    auto grown = allocateVector<std::uint8_t>(static_cast<std::size_t>(length()) + count);
    std::copy_n(data_.begin(), at, grown.begin());
    std::copy(data_.begin() + at, data_.end(), grown.begin() + at + count);
    data_ = std::move(grown);
}

bool MidiMessage::erase(std::uint32_t at, std::uint32_t count) {
    // The 64-bit sum keeps at + count from wrapping. The second test never lets a message become
    // empty: with length 4, erase(0, 4) is refused while erase(1, 3) leaves one byte.
    if (static_cast<std::uint64_t>(at) + count > length() || count >= length()) return false;
    data_.erase(data_.begin() + at, data_.begin() + at + count);
    return true;
}

std::uint8_t MidiMessage::byte(std::uint32_t at) const {
    return at < length() ? data_[at] : 0;
}

void MidiMessage::setByte(std::uint32_t at, std::uint8_t value) {
    if (at < length()) data_[at] = value;
}

ControllerKind ControllerCommandSlot::kind() const {
    // Types 0..5 pack kind * 2 + part for MSB/LSB, and 6..8 are the three kinds' 14-bit forms;
    // type 3 reads as RPN LSB, type 7 as RPN Fine14Bit.
    if (type_ >= 6) return static_cast<ControllerKind>(type_ - 6);
    return static_cast<ControllerKind>(type_ / 2);
}

ControllerPart ControllerCommandSlot::part() const {
    if (type_ >= 6) return ControllerPart::Fine14Bit;
    return static_cast<ControllerPart>(type_ % 2);
}

// Inverse of kind() and part(): (NRPN, LSB) gives 5, and (Standard, Fine14Bit) gives 6.
std::uint32_t ControllerCommandSlot::typeOf(ControllerKind kind, ControllerPart part) {
    const auto k = static_cast<std::uint32_t>(kind);
    if (part == ControllerPart::Fine14Bit) return 6 + k;
    return k * 2 + static_cast<std::uint32_t>(part);
}

// The part is read from the current type before it is rebuilt, so type 5 (NRPN LSB) with
// setKind(Standard) becomes 1.
void ControllerCommandSlot::setKind(ControllerKind kind) {
    type_ = typeOf(kind, part());
}
void ControllerCommandSlot::setPart(ControllerPart part) {
    type_ = typeOf(kind(), part);
}

} // namespace sx
