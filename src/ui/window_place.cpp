/*
 * Restores and records window places against the rows of the options file. restoreWindowPlace
 * builds a request from the stored row, the window's current geometry and the anchor, and lets
 * restoredPlace choose. It then steps modeless anchored windows that have no stored position,
 * resizes the window and keeps the result on the screens. A WindowPlace filters its window's
 * events: the first Show places it once through placeNow, and later moves, resizes and state
 * changes are written back into its window or dialog row.
 */
#include "ui/window_place.h"

#include "app/options/options.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace sx::ui {

namespace {

PlaceRect placeOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Windows opened without a place of their own step down and right from the
// middle of the main window, so that none hides the one opened before.
constexpr int kCascadeOffset = 28;
constexpr int kCascadeSteps = 6;
int cascadeStep = 0; // main thread only

// Saturates a 64-bit place value into int so that resize and move never get a wrapped number; for
// example 3000000000 becomes 2147483647.
int toInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

bool windowPositionsKept() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::vector<PlaceRect> availableScreens() {
    std::vector<PlaceRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(placeOf(screen->availableGeometry()));
    return screens;
}

void restoreWindowPlace(QWidget& window, const StoredPlace& stored, const QWidget* anchor) {
    // The layout sets the window's minimum size; a stored size below it
    // comes out larger than asked.
    if (QLayout* layout = window.layout()) layout->activate();
    PlaceRequest request;
    request.stored = stored;
    request.current = {window.x(), window.y(), window.width(), window.height()};
    if (anchor != nullptr) {
        request.anchorClient = placeOf(anchor->geometry());
        request.anchorFrame = placeOf(anchor->frameGeometry());
    }
    request.positionsAllowed = windowPositionsKept();
    const std::vector<PlaceRect> screens = availableScreens();
    PlaceRect place = restoredPlace(request, screens);
    // A window with either stored coordinate is not stepped, and neither is a modal one; it stays
    // where restoredPlace put it.
    if (anchor != nullptr && !stored.x && !stored.y && !window.isModal() &&
        request.positionsAllowed) {
        // The step count only grows, and the modulo cycles the offsets through 0, 28, 56, 84, 112,
        // 140. For example, the seventh such window has cascadeStep 6, so 6 % 6 * 28 = 0, and the
        // eighth is offset by 28 again.
        const int offset = cascadeStep++ % kCascadeSteps * kCascadeOffset;
        place.x += offset;
        place.y += offset;
    }
    window.resize(toInt(place.width), toInt(place.height));
    // Kept on the screens again in the size the window took.
    const PlaceRect kept =
        keepOnScreens({place.x, place.y, window.width(), window.height()}, screens);
    window.move(toInt(kept.x), toInt(kept.y));
}

WindowPlace::WindowPlace(QWidget& window, const QWidget* anchor)
    : QObject(&window), window_(window), anchor_(anchor) {
    window.installEventFilter(this);
}

// The fallback geometry is set first, so with no row (and no anchor) placeNow leaves the window
// there. With a row, the fallback is the current place that restoreWindowPlace starts from;
// placing happens now, not at the first show.
WindowPlace::WindowPlace(QWidget& window, std::uint32_t windowRow, QRect fallback)
    : WindowPlace(window, nullptr) {
    windowRow_ = windowRow;
    window_.resize(fallback.size());
    window_.move(fallback.topLeft());
    placeNow();
}

WindowPlace::WindowPlace(QWidget& window, std::uint32_t windowRow, const QWidget* anchor)
    : WindowPlace(window, anchor) {
    windowRow_ = windowRow;
}

WindowPlace::WindowPlace(QWidget& window, std::string dialogRow, const QWidget* anchor)
    : WindowPlace(window, anchor) {
    dialogRow_ = std::move(dialogRow);
}

// The window row is looked up by number; without a window number, the dialog row is looked up by
// name. An absent row leaves stored empty, which still goes through restoreWindowPlace when there
// is an anchor.
void WindowPlace::placeNow() {
    if (placed_) return;
    StoredPlace stored;
    bool haveRow = false;
    bool maximised = false;
    if (windowRow_) {
        if (const WindowPositionEntry* row =
                options().windowPositions().findByNumber(*windowRow_)) {
            stored = storedPlace(*row);
            maximised = row->maximised;
            haveRow = true;
        }
    } else if (const DialogPositionEntry* row =
                   options().dialogPositions().findByName(dialogRow_)) {
        stored = storedPlace(*row);
        haveRow = true;
    }
    // The main window without a row keeps its fallback.
    if (haveRow || anchor_ != nullptr) restoreWindowPlace(window_, stored, anchor_);
    // The main window shows itself maximised (its first show asks for it).
    if (maximised && anchor_ != nullptr)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    placed_ = true;
}

void WindowPlace::record() {
    // Moves and resizes before placeNow has run, or while the window is hidden, never reach the
    // row.
    if (!placed_ || !window_.isVisible()) return;
    if (windowRow_)
        recordWindowRow();
    else
        recordDialogRow();
}

void WindowPlace::recordWindowRow() {
    WindowPositionEntry* row = options().windowPositions().findByNumber(*windowRow_);
    if (row == nullptr) return;
    row->maximised = window_.isMaximized();
    // The maximised flag is written in every state, but the normal geometry only when the window
    // is neither maximised nor minimised, so the row keeps the last normal place.
    if (window_.isMaximized() || window_.isMinimized()) return;
    if (windowPositionsKept()) {
        row->x = window_.x();
        row->y = window_.y();
    }
    // Clamped into 2..65535 to fit the 16-bit fields; for example a width of 70000 is stored as
    // 65535 and 1 as 2.
    row->width = static_cast<std::uint16_t>(std::clamp(window_.width(), 2, 0xFFFF));
    row->height = static_cast<std::uint16_t>(std::clamp(window_.height(), 2, 0xFFFF));
}

void WindowPlace::recordDialogRow() {
    DialogPositionEntry* row = options().dialogPositions().findByName(dialogRow_);
    // Without an anchor there is nothing to count a dialog's place from, so its row is left
    // unchanged.
    if (row == nullptr || anchor_ == nullptr) return;
    if (windowPositionsKept()) {
        // Stored relative to the anchor's client top-left. For example, a dialog at (500,300) over
        // a client area at (100,80) stores (400,220).
        const QPoint relative = window_.pos() - anchor_->geometry().topLeft();
        row->x = relative.x();
        row->y = relative.y();
    }
    // Only the resizable dialogs' rows keep a size.
    if (row->width > 0 && row->height > 0) {
        row->width = static_cast<std::uint16_t>(std::clamp(window_.width(), 2, 0xFFFF));
        row->height = static_cast<std::uint16_t>(std::clamp(window_.height(), 2, 0xFFFF));
    }
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Show:
            // placed_ makes every show after the first do nothing here.
            placeNow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            record();
            break;
        default:
            break;
        }
    }
    // Returns the base result, so every event still reaches the window; the filter only watches.
    return QObject::eventFilter(watched, event);
}

} // namespace sx::ui
