#pragma once
// Restoring a window's or dialog's remembered place: every window that keeps
// a position row calls restoreWindowPlace once, when it is first shown (or
// built), with its row (shell/window_place.h decides the place) and the
// main window as its anchor.

#include "shell/window_place.h"

#include <vector>

class QWidget;

namespace sx::ui {

// False where the window system places windows itself (Wayland): places are
// neither restored nor recorded there, sizes are.
[[nodiscard]] bool windowPositionsAllowed();

// The available geometry of every screen (without panels and docks).
[[nodiscard]] std::vector<PlaceRect> availableScreens();

// Resizes and moves `window` to its stored place kept on the screens.
// `anchor` is the main window (dialogs count their place from its client
// area; a window without a place is centred over it), null for the main
// window itself.
void restoreWindowPlace(QWidget& window, const StoredPlace& stored, const QWidget* anchor);

} // namespace sx::ui
