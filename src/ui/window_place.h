#pragma once
// Where windows go: a top-level window's row of the options' window table
// ("Main", "Instrument Pool", ...) holds its place, size and maximised
// state. A WindowPlace restores the row when it is made and follows the
// window's moves, resizes and maximising from then on, so that the options
// file written at exit puts the window back where the user left it.

#include <QObject>
#include <QRect>

#include <cstdint>

class QWidget;

namespace sx::ui {

// Whether the windowing system takes and reports window positions: Wayland
// places windows itself and reports none (sizes still count).
[[nodiscard]] bool windowPositionsKept();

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
