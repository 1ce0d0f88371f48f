/*
 * Builds and undoes edits of a song's sequence set. makeSequenceEdit copies the set twice, lets
 * the caller's change alter one copy, and keeps that copy only if it is still playable and differs
 * from the untouched one. The edit then holds whichever set is not in the song. Apply and revert
 * both swap it with the song's set, so successive calls alternate between the old and new sets.
 */
#include "edit/sequence_edit.h"

#include "model/module.h"

namespace sx {

namespace {

// Counts are compared before the loop, so it never reads past the shorter list. Sequences are
// compared by value through their equality operator, not by pointer.
bool sameSets(const SequenceSet& a, const SequenceSet& b) {
    if (a.sections != b.sections || a.sequences.count() != b.sequences.count()) return false;
    for (std::size_t i = 0; i < a.sequences.count(); ++i)
        if (!(*a.sequences.get(i) == *b.sequences.get(i))) return false;
    return true;
}

bool playable(const SequenceSet& set) {
    if (set.sequences.empty() || set.sections.empty()) return false;
    for (const PlayingSequence& sequence : set.sequences)
        if (sequence.count() == 0) return false;
    return true;
}

} // namespace

SequenceEdit::SequenceEdit(std::string name, std::size_t song, SequenceSet other)
    : name_(std::move(name)), song_(song), other_(std::move(other)) {}

// With no song at that index the swap is skipped, so apply and revert leave the module untouched.
void SequenceEdit::exchange(Module& module) {
    if (Song* song = module.song(song_)) song->exchangeSequences(other_);
}

std::size_t SequenceEdit::memoryCost() const {
    std::size_t bytes =
        sizeof(SequenceEdit) + name_.size() + other_.sections.size() * sizeof(std::uint32_t);
    for (const PlayingSequence& sequence : other_.sequences)
        bytes += sizeof(PlayingSequence) + sequence.name().size() +
                 sequence.count() * sizeof(SequenceEntry);
    return bytes;
}

std::unique_ptr<EditOperation> makeSequenceEdit(std::string name, const Module& module,
                                                std::size_t song,
                                                const std::function<void(SequenceSet&)>& change) {
    const Song* target = module.song(song);
    if (target == nullptr) return nullptr;
    const SequenceSet before = target->copySequences();
    SequenceSet after = target->copySequences();
    change(after);
    if (!playable(after) || sameSets(before, after)) return nullptr;
    return std::make_unique<SequenceEdit>(std::move(name), song, std::move(after));
}

} // namespace sx
