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
    if (anchor != nullptr && !stored.x && !stored.y && !window.isModal() &&
        request.positionsAllowed) {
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

WindowPlace::WindowPlace(QWidget& window, std::uint32_t windowRow, QRect fallback)
    : QObject(&window), window_(window), windowRow_(windowRow) {
    restore(fallback);
    window.installEventFilter(this);
}

void WindowPlace::restore(QRect fallback) {
    window_.resize(fallback.size());
    window_.move(fallback.topLeft());
    const WindowPositionEntry* row = options().windowPositions().findByNumber(windowRow_);
    if (row != nullptr) restoreWindowPlace(window_, storedPlace(*row), nullptr);
}

void WindowPlace::record() {
    if (!window_.isVisible()) return;
    WindowPositionEntry* row = options().windowPositions().findByNumber(windowRow_);
    if (row == nullptr) return;
    row->maximised = window_.isMaximized();
    if (window_.isMaximized() || window_.isMinimized()) return;
    if (windowPositionsKept()) {
        row->x = window_.x();
        row->y = window_.y();
    }
    row->width = static_cast<std::uint16_t>(std::clamp(window_.width(), 2, 0xFFFF));
    row->height = static_cast<std::uint16_t>(std::clamp(window_.height(), 2, 0xFFFF));
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            record();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sx::ui
