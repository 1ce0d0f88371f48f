#include "ui/sample_editor/sample_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace sx::ui {

namespace {

constexpr int kSize = 20;
constexpr SampleCommand kGap = SampleCommand::Close;

constexpr SampleCommand kToolbar[] = {
    SampleCommand::PlaySelection,
    SampleCommand::LoopPlay,
    SampleCommand::Stop,
    kGap,
    SampleCommand::ZoomIn,
    SampleCommand::ZoomOut,
    SampleCommand::ShowSelection,
    SampleCommand::ShowAll,
    kGap,
    SampleCommand::Undo,
    SampleCommand::Redo,
    kGap,
    SampleCommand::Freehand,
};

QPainterPath triangle(qreal left, qreal top, qreal size) {
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(left + size * 0.87, top + size / 2);
    path.lineTo(left, top + size);
    path.closeSubpath();
    return path;
}

void magnifier(QPainter& p, const QColor& ink, bool plus) {
    p.setPen(QPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
    p.drawLine(QPointF(12.6, 12.6), QPointF(17.5, 17.5));
    p.setPen(QPen(ink, 1.5));
    p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
    if (plus) p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
}

void brackets(QPainter& p, const QColor& ink, const QColor& accent, bool selection) {
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{5, 4}, {2.5, 4}, {2.5, 16}, {5, 16}}));
    p.drawPolyline(QPolygonF({{15, 4}, {17.5, 4}, {17.5, 16}, {15, 16}}));
    if (selection) {
        QColor fill = accent;
        fill.setAlphaF(0.45f);
        p.fillRect(QRectF(6, 5, 8, 10), fill);
    }
    // A small wave inside.
    QPainterPath wave;
    wave.moveTo(4, 10);
    for (int x = 0; x <= 24; ++x)
        wave.lineTo(4 + x * 0.5, 10 - 3.5 * std::sin(x * 0.55));
    p.setPen(QPen(accent, 1.3));
    p.drawPath(wave);
}

void turnArrow(QPainter& p, const QColor& ink, bool back) {
    p.save();
    if (!back) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(5, 8);
    arc.cubicTo(9, 3, 17, 4, 16, 11);
    arc.cubicTo(15.5, 15, 11, 16, 9, 16);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({{2, 4}, {8.5, 6}, {3.5, 11}}));
    p.restore();
}

void draw(SampleCommand id, QPainter& p, const QPalette& palette) {
    const QColor ink = palette.color(QPalette::ButtonText);
    const QColor accent = palette.color(QPalette::Highlight);
    switch (id) {
    case SampleCommand::PlaySelection:
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPath(triangle(5, 3, 14));
        break;
    case SampleCommand::LoopPlay: {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPath(triangle(2, 2, 11));
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(9, 9, 9, 9), 90 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({{13.5, 6.8}, {16.8, 9.2}, {13.2, 11.5}}));
        break;
    }
    case SampleCommand::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(4.5, 4.5, 11, 11), 1.5, 1.5);
        break;
    case SampleCommand::ZoomIn:
    case SampleCommand::ZoomOut:
        magnifier(p, ink, id == SampleCommand::ZoomIn);
        break;
    case SampleCommand::ShowAll:
    case SampleCommand::ShowSelection:
        brackets(p, ink, accent, id == SampleCommand::ShowSelection);
        break;
    case SampleCommand::Undo:
    case SampleCommand::Redo:
        turnArrow(p, ink, id == SampleCommand::Undo);
        break;
    case SampleCommand::Freehand: {
        // A pencil.
        p.save();
        p.translate(10, 10);
        p.rotate(-45);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(accent);
        p.drawRect(QRectF(-5, -2.5, 10, 5));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({{5, -2.5}, {9, 0}, {5, 2.5}}));
        p.restore();
        break;
    }
    default:
        break;
    }
}

} // namespace

std::span<const SampleCommand> sampleToolbar() {
    return kToolbar;
}

QIcon sampleCommandIcon(SampleCommand id, const QPalette& palette) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSize, kSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(id, painter, palette);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sx::ui
