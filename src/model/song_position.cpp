/*
 * Implements the shared song position: each public method takes the position's recursive ranked
 * lock for its whole run, so the editor and the player see whole updates. The walk in
 * advanceToLocked steps through a playing sequence to its next block entry, following goto
 * entries, asking the stop test at other entries and moving to the next section when an entry list
 * runs out. advanceLine, nextBlock, jumpToPosition and resync drive that walk, and clampLocked
 * bounds every field against the song's current sizes after edits or moves.
 */
#include "model/song_position.h"

#include "model/song.h"

#include <algorithm>

namespace sx {

using Guard = std::lock_guard<SongPosition::Lock>;

PositionSnapshot SongPosition::snapshot() const {
    Guard lock(mutex_);
    // All fields are read under one lock, unlike separate getters that may see a move in between.
    return {section_, sequence_, position_, block_, line_, blockMode_};
}

std::uint32_t SongPosition::block() const {
    Guard lock(mutex_);
    return block_;
}
std::int32_t SongPosition::line() const {
    Guard lock(mutex_);
    return line_;
}
std::uint32_t SongPosition::sequence() const {
    Guard lock(mutex_);
    return sequence_;
}
std::uint32_t SongPosition::section() const {
    Guard lock(mutex_);
    return section_;
}
std::uint32_t SongPosition::position() const {
    Guard lock(mutex_);
    return position_;
}
bool SongPosition::blockMode() const {
    Guard lock(mutex_);
    return blockMode_;
}

void SongPosition::setBlock(std::uint32_t block) {
    Guard lock(mutex_);
    block_ = block;
}
void SongPosition::setBlockAndLine(std::uint32_t block, std::int32_t line) {
    Guard lock(mutex_);
    block_ = block;
    line_ = line;
}
void SongPosition::setLine(std::int32_t line) {
    Guard lock(mutex_);
    line_ = line;
}
void SongPosition::setSequence(std::uint32_t sequence) {
    Guard lock(mutex_);
    sequence_ = sequence;
}
void SongPosition::setPosition(std::uint32_t position) {
    Guard lock(mutex_);
    position_ = position;
}
void SongPosition::setSection(std::uint32_t section) {
    Guard lock(mutex_);
    section_ = section;
}
void SongPosition::setBlockMode(bool on) {
    Guard lock(mutex_);
    blockMode_ = on;
}

void SongPosition::setSeveral(std::int64_t section, std::int64_t sequence, std::int64_t position,
                              std::int64_t block, std::int64_t line) {
    Guard lock(mutex_);
    // Example: setSeveral(-1, -1, 3, -1, 0) sets only the position to 3 and the line to 0.
    if (section >= 0) section_ = static_cast<std::uint32_t>(section);
    if (sequence >= 0) sequence_ = static_cast<std::uint32_t>(sequence);
    if (position >= 0) position_ = static_cast<std::uint32_t>(position);
    if (block >= 0) block_ = static_cast<std::uint32_t>(block);
    if (line >= 0) line_ = static_cast<std::int32_t>(line);
}

void SongPosition::copyFrom(const SongPosition& other) {
    // Locking the same mutex twice in one scoped_lock is not allowed, so self-copy returns first;
    // scoped_lock takes both locks without a fixed order.
    if (&other == this) return;
    std::scoped_lock lock(mutex_, other.mutex_);
    block_ = other.block_;
    line_ = other.line_;
    sequence_ = other.sequence_;
    section_ = other.section_;
    position_ = other.position_;
    blockMode_ = other.blockMode_;
}

std::int32_t SongPosition::blockLines(std::uint32_t block) const {
    // A block number that does not exist has 0 lines.
    const Block* current = song_->block(block);
    return current != nullptr ? current->lines() : 0;
}

// Example: sections [0, 1], sequence 0 = [B2, Stop, Goto 0], walking from 1 with no stop test: the
// stop is skipped, Goto 0 jumps and block 2 is found. With a test that returns true, block becomes
// 0 at position 1.
void SongPosition::advanceToLocked(std::uint32_t target, const StopTest& stopTest) {
    position_ = target;
    int wraps = 0;
    int jumps = 0;
    const SectionSequence& sections = song_->sections();
    for (;;) {
        const PlayingSequence* sequence = song_->playingSequence(sequence_);
        // A missing sequence counts as empty, so the walk moves on to the next section.
        const std::size_t entries = sequence != nullptr ? sequence->count() : 0;
        if (position_ >= entries) {
            // After 5 runs past the end without finding a block entry, the walk gives up with
            // block 0.
            if (++wraps == kGiveUpWrap) {
                block_ = 0;
                return;
            }
            position_ = 0;
            if (!sections.empty()) {
                // Sections wrap: with 3 sections, section 2 goes back to 0.
                section_ = section_ + 1 < sections.size() ? section_ + 1 : 0;
                sequence_ = sections[section_];
            }
            continue;
        }
        // Non-null here, since a missing sequence has 0 entries and wraps above.
        const SequenceEntry& entry = *sequence->get(position_);
        if (entry.kind == SequenceKind::Block) {
            block_ = entry.value;
            return;
        }
        if (entry.kind == SequenceKind::GotoPosition && jumps < kMaxJumps) {
            ++jumps;
            position_ = entry.value;
            continue;
        }
        // "Stop playing", or a jump past the limit.
        if (stopTest && stopTest()) {
            // The block takes the entry's own value (0 for a stop entry) and the position stays on
            // that entry.
            block_ = entry.value;
            return;
        }
        // Without a stop test, or when it returns false, the entry is stepped over.
        ++position_;
    }
}

void SongPosition::advanceTo(std::uint32_t position, const StopTest& stopTest) {
    Guard lock(mutex_);
    advanceToLocked(position, stopTest);
}

void SongPosition::advanceLine(const StopTest& stopTest) {
    Guard lock(mutex_);
    ++line_;
    if (line_ >= blockLines(block_)) {
        line_ = 0;
        if (!blockMode_) advanceToLocked(position_ + 1, stopTest);
    }
}

void SongPosition::nextBlock(std::int32_t line, const StopTest& stopTest) {
    Guard lock(mutex_);
    if (!blockMode_) advanceToLocked(position_ + 1, stopTest);
    // Checked against the length of the block reached, not the one left.
    line_ = line >= 0 && line < blockLines(block_) ? line : 0;
}

void SongPosition::jumpToPosition(std::uint32_t position, const StopTest& stopTest) {
    Guard lock(mutex_);
    if (!blockMode_) advanceToLocked(position, stopTest);
    line_ = 0;
}

void SongPosition::stepLine(std::int32_t delta) {
    Guard lock(mutex_);
    const std::int32_t lines = blockLines(block_);
    // A missing or empty block would make the modulo divide by zero.
    if (lines <= 0) {
        line_ = 0;
        return;
    }
    const std::int64_t moved = (static_cast<std::int64_t>(line_) + delta) % lines;
    line_ = static_cast<std::int32_t>(moved < 0 ? moved + lines : moved);
}

void SongPosition::positionCommand(int code) {
    Guard lock(mutex_);
    switch (code) {
    case 0:
        section_ = 0;
        position_ = 0;
        line_ = 0;
        // Code 0 starts from section 0 and position 0, and resync finds that sequence's first
        // block.
        resync();
        break;
    case 1:
        resync();
        break;
    case 2:
        block_ = 0;
        line_ = 0;
        break;
    case 3:
        if (block_ > 0) --block_;
        line_ = 0;
        clampLocked();
        break;
    case 4:
        // Clamping holds the block at the last one instead of letting it run past.
        ++block_;
        line_ = 0;
        clampLocked();
        break;
    case 5:
        block_ = song_->blockCount() > 0 ? static_cast<std::uint32_t>(song_->blockCount() - 1) : 0;
        line_ = 0;
        break;
    case 6:
        line_ = 0;
        break;
    case 8:
        ++line_;
        // Clamping stops the line on the block's last line instead of wrapping.
        clampLocked();
        break;
    case 9:
        if (line_ > 0) --line_;
        break;
    default:
        break; // 7 and unknown codes do nothing
    }
}

void SongPosition::resync() {
    Guard lock(mutex_);
    const SectionSequence& sections = song_->sections();
    if (!sections.empty()) {
        // A section past the end is pulled back to the last entry.
        section_ =
            std::min<std::uint32_t>(section_, static_cast<std::uint32_t>(sections.size() - 1));
        sequence_ = sections[section_];
    }
    // No stop test is passed, so stop entries are stepped over.
    advanceToLocked(position_, {});
    clampLocked();
}

void SongPosition::clamp() {
    Guard lock(mutex_);
    clampLocked();
}

void SongPosition::clampLocked() {
    // Any empty count gives 0 for that field.
    auto limit = [](std::uint32_t value, std::size_t count) {
        return count == 0 ? 0u
                          : std::min<std::uint32_t>(value, static_cast<std::uint32_t>(count - 1));
    };
    section_ = limit(section_, song_->sections().size());
    sequence_ = limit(sequence_, song_->playingSequenceCount());
    const PlayingSequence* sequence = song_->playingSequence(sequence_);
    position_ = limit(position_, sequence != nullptr ? sequence->count() : 0);
    block_ = limit(block_, song_->blockCount());
    const std::int32_t lines = blockLines(block_);
    line_ = std::clamp(line_, 0, std::max(lines - 1, 0));
}

} // namespace sx
