#pragma once
// Where windows go. A window's or dialog's row of the options file holds
// its place and size; the row is only a hint: shell/window_place.h decides,
// in 64-bit arithmetic, a place that lies on the screens that exist.
//
// restoreWindowPlace puts a window at its stored place, with the main
// window as its anchor; a WindowPlace does that once for a window and then
// follows it.

#include "shell/window_place.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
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

// A window's place kept in its row of the options file: the window is put
// there once (by the constructor for the main window, else when it is
// first shown or at placeNow), and from then on its moves, resizes and
// maximising are written back, so that the options file written at exit
// puts it back where the user left it. The one adapter for every kind of
// window: the main window, the windows beside it (a row of the window
// table, by number) and the dialogs (a row of the dialog table, by name,
// counted from the main window's client area; its size kept where the row
// keeps one). A window without a row is centred over the main window.
class WindowPlace final : public QObject {
public:
    // The main window: placed now; what the row leaves unset comes from
    // `fallback`.
    WindowPlace(QWidget& window, std::uint32_t windowRow, QRect fallback);
    // A window beside the main window (`anchor`).
    WindowPlace(QWidget& window, std::uint32_t windowRow, const QWidget* anchor);
    // A dialog of the main window (`anchor`, which may be null).
    WindowPlace(QWidget& window, std::string dialogRow, const QWidget* anchor);

    // Places the window now if it was not placed yet: before it is first
    // shown at its laid-out size, so that it does not jump.
    void placeNow();
    [[nodiscard]] bool placed() const { return placed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowPlace(QWidget& window, const QWidget* anchor);
    void record();
    void recordWindowRow();
    void recordDialogRow();

    QWidget& window_;
    QPointer<const QWidget> anchor_;
    std::optional<std::uint32_t> windowRow_;
    std::string dialogRow_;
    bool placed_ = false;
};

} // namespace sx::ui
