#pragma once
// Playing sequences (ordered block numbers and position commands) and the
// section sequence (the order of playing sequences).

#include "app/text.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

enum class SequenceKind : std::uint32_t { Block = 0, Stop = 1, GotoPosition = 2 };

struct SequenceEntry {
    // Block number, target position for "Go to position", 0 for "Stop playing".
    std::uint32_t value = 0;
    SequenceKind kind = SequenceKind::Block;

    static SequenceEntry block(std::uint32_t number) { return {number, SequenceKind::Block}; }
    static SequenceEntry stop() { return {0, SequenceKind::Stop}; }
    static SequenceEntry gotoPosition(std::uint32_t target) {
        return {target, SequenceKind::GotoPosition};
    }
    bool operator==(const SequenceEntry&) const = default;
};

// The sequence window's texts for an entry's kind and for a command entry.
std::string_view sequenceKindLabel(SequenceKind kind);

class PlayingSequence {
public:
    // Names are model text (see app/text.h), limited in characters: each is
    // one byte in a module file.
    static constexpr std::size_t kMaxNameLength = 31;

    PlayingSequence() = default;
    explicit PlayingSequence(std::vector<SequenceEntry> entries) : entries_(std::move(entries)) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string_view name) { name_ = boundedText(name, kMaxNameLength); }

    [[nodiscard]] std::size_t count() const { return entries_.size(); }
    [[nodiscard]] const SequenceEntry* get(std::size_t index) const {
        return index < entries_.size() ? &entries_[index] : nullptr;
    }
    [[nodiscard]] SequenceEntry* get(std::size_t index) {
        return index < entries_.size() ? &entries_[index] : nullptr;
    }
    [[nodiscard]] std::vector<SequenceEntry>& entries() { return entries_; }
    [[nodiscard]] const std::vector<SequenceEntry>& entries() const { return entries_; }

    bool operator==(const PlayingSequence&) const = default;

private:
    std::vector<SequenceEntry> entries_;
    std::string name_;
};

// Section entries: each names a playing sequence.
using SectionSequence = std::vector<std::uint32_t>;

} // namespace sx
