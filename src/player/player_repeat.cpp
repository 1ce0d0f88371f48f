#include "player/player.h"

namespace sx {

// ------------------------------------------------------ song end and repeat

void Player::stopPlayingFromSong() {
    endOfSong_ = true;
    if (playing_) markEnd();
    playing_ = false;
    notify(PlayState::Stopped);
}

void Player::markEnd() {
    if (!endOffset_) endOffset_ = mixer_.tickOffset();
}

std::optional<std::uint32_t> Player::takeEndOffset() {
    std::lock_guard audio(audioLock());
    auto offset = endOffset_;
    endOffset_.reset();
    return offset;
}

std::optional<std::uint32_t> Player::takeRepeatOffset() {
    std::lock_guard audio(audioLock());
    // The lines the last fill read are counted here, outside it: the table
    // of lines grows as they come (and fill must not allocate).
    for (const RepeatMark& mark : repeatMarks_) {
        if (repeatFound_ || !repeat_) break;
        if (repeat_->lineRead(mark.state)) {
            repeatFound_ = true;
            repeatOffset_ = mark.offset;
        }
    }
    repeatMarks_.clear(); // keeps its capacity
    auto offset = repeatOffset_;
    repeatOffset_.reset();
    return offset;
}

void Player::countLineForRepeat() {
    if (!repeat_ || repeatFound_) return;
    // More lines in one fill than the marks hold (a huge fill of a fast
    // song) go uncounted: the end is then found a pass later, never early.
    if (repeatMarks_.size() == repeatMarks_.capacity()) return;
    const PositionSnapshot at = playPosition_->snapshot();
    const LineState state{at.section,
                          at.sequence,
                          at.position,
                          at.block,
                          at.line,
                          loopCount_,
                          loopCount_ != 0 ? loopStart_ : -1};
    repeatMarks_.push_back(RepeatMark{state, mixer_.tickOffset()});
}

} // namespace sx
