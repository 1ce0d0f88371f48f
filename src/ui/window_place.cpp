#include "ui/window_place.h"

#include "app/options/options.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

namespace sx::ui {

bool windowPositionsKept() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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
    if (row == nullptr) return;
    if (row->width > 1 && row->height > 1) window_.resize(row->width, row->height);
    if (row->x != WindowPositionEntry::kUnset) window_.move(row->x, window_.y());
    if (row->y != WindowPositionEntry::kUnset) window_.move(window_.x(), row->y);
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
