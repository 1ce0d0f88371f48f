#include "ui/window_place.h"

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

int toInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

bool windowPositionsAllowed() {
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
    request.positionsAllowed = windowPositionsAllowed();
    const std::vector<PlaceRect> screens = availableScreens();
    const PlaceRect place = restoredPlace(request, screens);
    window.resize(toInt(place.width), toInt(place.height));
    // Kept on the screens again in the size the window took.
    const PlaceRect kept =
        keepOnScreens({place.x, place.y, window.width(), window.height()}, screens);
    window.move(toInt(kept.x), toInt(kept.y));
}

} // namespace sx::ui
