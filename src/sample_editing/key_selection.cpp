/*
 * Keeps a keyboard selection as an anchor and a moving end, converting to and from the editor's
 * SampleSelection. keySelectionFrom picks the starting pair, moveSelectionEnd moves one end, and
 * selectionOf orders the pair into a start and an end.
 */
#include "sample_editing/key_selection.h"

#include <algorithm>

namespace sx {

KeySelection keySelectionFrom(const SampleSelection& selection,
                              const std::optional<KeySelection>& last) {
    if (last) {
        const SampleSelection made = selectionOf(*last, selection);
        // Keeping `last` preserves which end moves after the keys have crossed the anchor; the
        // comparison ignores channels.
        if (made.start == selection.start && made.end == selection.end) return *last;
    }
    // With no selection, both ends sit at the start, so the cursor becomes the anchor.
    if (selection.empty()) return {selection.start, selection.start};
    // A mouse selection is anchored at its start and goes on from its end.
    return {selection.start, selection.end};
}

KeySelection moveSelectionEnd(KeySelection keys, SelectionMove move, std::uint32_t step,
                              std::uint32_t page, std::uint32_t length) {
    if (length == 0) return {};
    // The position is 64-bit, so moving back past frame 0 goes negative instead of wrapping. A
    // length of 0 has already returned {0,0}.
    const std::int64_t last = std::int64_t{length} - 1;
    std::int64_t at = keys.moving;
    switch (move) {
    case SelectionMove::Back:
        // Sizes below 1 count as 1, so a move always moves unless the end is already at a limit.
        at -= std::max<std::uint32_t>(step, 1);
        break;
    case SelectionMove::Forward:
        at += std::max<std::uint32_t>(step, 1);
        break;
    case SelectionMove::PageBack:
        at -= std::max<std::uint32_t>(page, 1);
        break;
    case SelectionMove::PageForward:
        at += std::max<std::uint32_t>(page, 1);
        break;
    case SelectionMove::ToStart:
        at = 0;
        break;
    case SelectionMove::ToEnd:
        at = last;
        break;
    }
    // The anchor is also kept inside the sample, in case the sample is now shorter.
    keys.anchor = std::min<std::uint32_t>(keys.anchor, static_cast<std::uint32_t>(last));
    // With length 1000, moving 995 Forward by 10 gives 1005, clamped to 999; moving Back by 10
    // from 3 gives 0.
    keys.moving = static_cast<std::uint32_t>(std::clamp<std::int64_t>(at, 0, last));
    return keys;
}

SampleSelection selectionOf(const KeySelection& keys, const SampleSelection& channels) {
    // min and max let a moving end that has passed the anchor select on the anchor's other side.
    return {std::min(keys.anchor, keys.moving), std::max(keys.anchor, keys.moving),
            channels.firstChannel, channels.lastChannel};
}

} // namespace sx
