#pragma once
// Where windows go. A window's or dialog's row of the options file holds
// its place and size; the row is only a hint: shell/window_place.h decides,
// in 64-bit arithmetic, a place that lies on the screens that exist.
//
// restoreWindowPlace puts a window at its stored place once, when it is
// first shown or built, with the main window as its anchor. A WindowPlace
// does that for a top-level window's row ("Main", ...) when it is made and
// then follows the window's moves, resizes and maximising, so that the
// options file written at exit puts the window back where the user left it.

#include "shell/window_place.h"

#include <QObject>
#include <QRect>

#include <cstdint>
#include <vector>

class QWidget;

namespace sx::ui {

// Whether the windowing system takes and reports window positions: Wayland
// places windows itself and reports none (sizes still count).
[[nodiscard]] bool windowPositionsKept();

// The available geometry of every screen (without panels and docks).
[[nodiscard]] std::vector<PlaceRect> availableScreens();

// Resizes and moves `window` to its stored place kept on the screens.
// `anchor` is the main window (dialogs count their place from its client
// area; a window without a place is centred over it, each modeless one a
// step further down and right than the one before), null for the main
// window itself.
void restoreWindowPlace(QWidget& window, const StoredPlace& stored, const QWidget* anchor);

class WindowPlace final : public QObject {
public:
    // Places `window` by its row `windowRow`; what the row leaves unset
    // comes from `fallback`.
    WindowPlace(QWidget& window, std::uint32_t windowRow, QRect fallback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore(QRect fallback);
    void record();

    QWidget& window_;
    std::uint32_t windowRow_;
};

} // namespace sx::ui
