#pragma once
// Selecting in the sample editor with the keyboard, as in a text editor:
// Shift with the arrows, Page Up/Down or Home/End moves one end of the
// selection (the moving end) while the other (the anchor) stays; moving it
// back past the anchor selects on the other side. Without a selection the
// anchor is the cursor; a selection made with the mouse goes on from its
// end.

#include "sample_editing/sample_range.h"

#include <cstdint>
#include <optional>

namespace sx {

enum class SelectionMove { Back, Forward, PageBack, PageForward, ToStart, ToEnd };

struct KeySelection {
    std::uint32_t anchor = 0;
    std::uint32_t moving = 0;
    bool operator==(const KeySelection&) const = default;
};

// Where the keys go on from: `last` (what they made before) while it is
// still the selection, else the cursor or the selection as said above.
[[nodiscard]] KeySelection keySelectionFrom(const SampleSelection& selection,
                                            const std::optional<KeySelection>& last);

// The moving end after one move: `step` frames for Back and Forward (what
// a pixel of the display shows), `page` for PageBack and PageForward (what
// the display shows), the first or last frame for ToStart and ToEnd; it
// stays on the sample's `length` frames.
[[nodiscard]] KeySelection moveSelectionEnd(KeySelection keys, SelectionMove move,
                                            std::uint32_t step, std::uint32_t page,
                                            std::uint32_t length);

// The selection the keys give, on the channels of `channels`.
[[nodiscard]] SampleSelection selectionOf(const KeySelection& keys,
                                          const SampleSelection& channels);

} // namespace sx
