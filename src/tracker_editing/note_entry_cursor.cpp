// The cursor: track, column and page within the current block, and the
// line (the song's position) moved by the cursor keys and by the advance
// after an entry, by the spacing rules.

#include "tracker_editing/note_entry.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/block.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

int spacingStep(int line, bool down, bool spacingOn, int value, bool autoRound) {
    if (!spacingOn) return 1;
    if (value <= 0) return 0; // a negative value from a file counts as 0
    int step = 1;
    for (; step < value; ++step) {
        const int reached = down ? line + step : line - step;
        if (autoRound && reached % value == 0) break;
    }
    return step;
}

void NoteEntry::setTrack(int track) {
    const Block* current = block();
    const int tracks = current != nullptr ? std::min(current->tracks(), kTracks) : 1;
    track_ = std::clamp(track, 0, tracks - 1);
}

void NoteEntry::setColumn(int column) {
    columns_[static_cast<std::size_t>(track_)] = std::clamp(column, 0, kLastColumn);
}

void NoteEntry::setPage(int page) {
    const Block* current = block();
    page_ = current != nullptr && page >= 0 && page < current->pages() ? page : 0;
}

void NoteEntry::clampToBlock() {
    setTrack(track_);
    setPage(page_);
}

int NoteEntry::stepFrom(int line, bool down) const {
    return spacingStep(line, down, option(optkey::ToolbarSpacing),
                       options_.get(optkey::KeyboardSpacingValue),
                       option(optkey::KeyboardAutoRoundSpacing));
}

void NoteEntry::moveLine(bool down) {
    const Block* current = block();
    if (current == nullptr) return;
    auto lock = song().position().lock();
    const int from = line();
    // The cursor keys always move, even with a spacing value of 0.
    const int step = std::max(stepFrom(from, down), 1);
    const int lines = current->lines();
    const int target = ((down ? from + step : from - step) % lines + lines) % lines;
    song().position().setLine(target);
}

void NoteEntry::moveColumn(bool right, bool ctrl) {
    const int column = this->column();
    if (ctrl && !right && column > 0) {
        setColumn(0);
        return;
    }
    if (right ? column < kLastColumn : column > 0) {
        setColumn(column + (right ? 1 : -1));
        return;
    }
    const Block* current = block();
    const int tracks = current != nullptr ? std::min(current->tracks(), kTracks) : 1;
    track_ = (track_ + (right ? 1 : tracks - 1)) % tracks;
    setColumn(right || ctrl ? 0 : kLastColumn);
}

void NoteEntry::moveDown(int step) {
    const Block* current = block();
    if (current == nullptr || step == 0) return;
    auto lock = song().position().lock();
    song().position().setLine((line() + step) % current->lines());
}

} // namespace sx
