#include "ui/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <utility>

namespace sx::ui {

namespace {

constexpr int kIconSize = 20;
using Draw = std::function<void(QPainter&, const QPalette&)>;

// Renders at 1x and 2x so that the icon is sharp on both kinds of screen.
QIcon render(const Draw& draw, const QPalette& palette) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, palette);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

Draw letters(const QString& text) {
    return [text](QPainter& p, const QPalette& palette) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(text.size() > 1 ? 10 : 14);
        p.setFont(font);
        p.setPen(QPen(palette.color(QPalette::ButtonText).lighter(100), 1.2));
        p.drawRoundedRect(QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3), 3, 3);
        p.drawText(QRectF(0, 0, kIconSize, kIconSize), Qt::AlignCenter, text);
    };
}

QPainterPath triangle(qreal left, qreal top, qreal size) {
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(left + size * 0.87, top + size / 2);
    path.lineTo(left, top + size);
    path.closeSubpath();
    return path;
}

Draw transport(CommandId id) {
    return [id](QPainter& p, const QPalette& palette) {
        const QColor ink = palette.color(QPalette::ButtonText);
        const QColor accent = palette.color(QPalette::Highlight);
        p.setPen(Qt::NoPen);
        switch (id) {
        case cmd::PlaySong:
            p.setBrush(accent);
            p.drawPath(triangle(5, 3, 14));
            break;
        case cmd::ContinueSong:
            p.setBrush(accent);
            p.drawRect(QRectF(3, 4, 3, 12));
            p.drawPath(triangle(8, 3, 14));
            break;
        case cmd::PlayBlock:
        case cmd::ContinueBlock:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 1.2));
            p.drawRect(QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3));
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            if (id == cmd::ContinueBlock) p.drawRect(QRectF(4.5, 6, 2, 8));
            p.drawPath(triangle(id == cmd::ContinueBlock ? 8.5 : 7, 5, 10));
            break;
        case cmd::Stop:
            p.setBrush(ink);
            p.drawRect(QRectF(5, 5, 10, 10));
            break;
        default:
            break;
        }
    };
}

void drawFolder(QPainter& p, const QPalette& palette) {
    p.setPen(QPen(palette.color(QPalette::ButtonText), 1.2));
    p.setBrush(palette.color(QPalette::Highlight).lighter(130));
    QPainterPath path;
    path.moveTo(2, 5);
    path.lineTo(8, 5);
    path.lineTo(10, 7);
    path.lineTo(18, 7);
    path.lineTo(18, 16);
    path.lineTo(2, 16);
    path.closeSubpath();
    p.drawPath(path);
}

void drawDisk(QPainter& p, const QPalette& palette) {
    const QColor ink = palette.color(QPalette::ButtonText);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(palette.color(QPalette::Highlight).lighter(130));
    p.drawRect(QRectF(3, 3, 14, 14));
    p.setBrush(palette.color(QPalette::Base));
    p.drawRect(QRectF(6, 3, 8, 5));
    p.drawRect(QRectF(5.5, 11, 9, 6));
}

// Lines of a pattern with an arrow going down them: the view goes with the
// music.
void drawFollow(QPainter& p, const QPalette& palette) {
    const QColor ink = palette.color(QPalette::ButtonText);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (const qreal y : {4.0, 8.0, 12.0, 16.0})
        p.drawLine(QPointF(3, y), QPointF(10, y));
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Highlight));
    p.drawRect(QRectF(13.2, 2.5, 2.6, 10));
    QPainterPath head;
    head.moveTo(10.5, 11.5);
    head.lineTo(18.5, 11.5);
    head.lineTo(14.5, 17.5);
    head.closeSubpath();
    p.drawPath(head);
}

// The instrument and structure windows, as pictures of what they show.
// Each is drawn on a 20 x 20 grid in the button's text colour, with the
// theme's accent for what the window is about.
Draw symbol(CommandId id) {
    return [id](QPainter& p, const QPalette& palette) {
        const QColor ink = palette.color(QPalette::ButtonText);
        const QColor accent = palette.color(QPalette::Highlight);
        const QPen line(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const QPen accentLine(accent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        switch (id) {
        case cmd::ToolLoadInstrument: { // a wave going down into a tray
            p.drawPolyline(QPolygonF({{2.5, 12}, {2.5, 17.5}, {17.5, 17.5}, {17.5, 12}}));
            p.setPen(accentLine);
            p.drawLine(QPointF(10, 2), QPointF(10, 12));
            p.drawPolyline(QPolygonF({{6, 8.5}, {10, 12.5}, {14, 8.5}}));
            break;
        }
        case cmd::ToolInstrumentPool: // a drawer of sounds
            p.drawRoundedRect(QRectF(2.5, 3, 15, 5.5), 1.5, 1.5);
            p.drawRoundedRect(QRectF(2.5, 11, 15, 5.5), 1.5, 1.5);
            p.setPen(accentLine);
            p.drawLine(QPointF(8, 5.75), QPointF(12, 5.75));
            p.drawLine(QPointF(8, 13.75), QPointF(12, 13.75));
            break;
        case cmd::ToolInstrumentProperties: // three sliders
            for (const auto& [y, knob] : {std::pair{4.0, 12.0}, {10.0, 6.0}, {16.0, 14.0}}) {
                p.setPen(line);
                p.drawLine(QPointF(2.5, y), QPointF(17.5, y));
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                p.drawEllipse(QPointF(knob, y), 2.3, 2.3);
            }
            break;
        case cmd::ToolSampleEditor: { // a decaying wave
            QPainterPath wave;
            wave.moveTo(2, 10);
            for (int x = 0; x <= 32; ++x) {
                const double t = x / 32.0;
                wave.lineTo(2 + 16 * t, 10 - 7 * (1 - t) * std::sin(t * 6 * 3.14159265));
            }
            p.setPen(accentLine);
            p.drawPath(wave);
            p.setPen(QPen(ink, 0.8));
            p.drawLine(QPointF(2, 10), QPointF(18, 10));
            break;
        }
        case cmd::ToolSynthEditor: // a square and a saw: a waveform drawn by hand
            p.setPen(accentLine);
            p.drawPolyline(
                QPolygonF({{2, 15}, {2, 5}, {7, 5}, {7, 15}, {10, 15}, {18, 5}, {18, 15}}));
            break;
        case cmd::ToolSectionSequence: // sections of different lengths
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRect(QRectF(2, 3, 7, 3.5));
            p.drawRect(QRectF(2, 13.5, 10, 3.5));
            p.setBrush(accent);
            p.drawRect(QRectF(2, 8.25, 16, 3.5));
            break;
        case cmd::ToolPlayingSequence: // a list of blocks with the one playing marked
            for (const double y : {4.0, 10.0, 16.0})
                p.drawLine(QPointF(8.5, y), QPointF(17.5, y));
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawPath(triangle(2.5, 6.5, 7));
            break;
        case cmd::ToolBlockList: // blocks side by side
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 2; ++column)
                    p.drawRect(QRectF(2.5 + column * 8.5, 2.5 + row * 8.5, 6.5, 6.5));
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRect(QRectF(11.75, 11.75, 5, 5));
            break;
        case cmd::ToolBlockProperties: // a block with its size
            p.drawRect(QRectF(5.5, 5.5, 12, 12));
            p.drawLine(QPointF(5.5, 9.5), QPointF(17.5, 9.5));
            p.drawLine(QPointF(5.5, 13.5), QPointF(17.5, 13.5));
            p.setPen(accentLine);
            p.drawLine(QPointF(2, 5.5), QPointF(2, 17.5));
            p.drawLine(QPointF(5.5, 2), QPointF(17.5, 2));
            break;
        default:
            break;
        }
    };
}

} // namespace

QIcon toolbarIcon(CommandId id, const QPalette& palette) {
    switch (id) {
    case cmd::Open:
        return render(drawFolder, palette);
    case cmd::Save:
        return render(drawDisk, palette);
    case cmd::PlaySong:
    case cmd::ContinueSong:
    case cmd::PlayBlock:
    case cmd::ContinueBlock:
    case cmd::Stop:
        return render(transport(id), palette);
    case cmd::Editing:
        return render(letters(QStringLiteral("E")), palette);
    case cmd::Spacing:
        return render(letters(QStringLiteral("\u00a7")), palette);
    case cmd::Chords:
        return render(letters(QStringLiteral("C")), palette);
    case cmd::FollowSong:
        return render(drawFollow, palette);
    case cmd::ToolLoadInstrument:
    case cmd::ToolInstrumentPool:
    case cmd::ToolInstrumentProperties:
    case cmd::ToolSampleEditor:
    case cmd::ToolSynthEditor:
    case cmd::ToolSectionSequence:
    case cmd::ToolPlayingSequence:
    case cmd::ToolBlockList:
    case cmd::ToolBlockProperties:
        return render(symbol(id), palette);
    default:
        return {};
    }
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2b, 0x4c, 0x7e));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        p.setBrush(QColor(0xf2, 0xb6, 0x3a));
        // Two notes joined by a beam: a tracker's sound, not a staff.
        p.drawEllipse(QRectF(12, 40, 14, 10));
        p.drawEllipse(QRectF(36, 34, 14, 10));
        p.drawRect(QRectF(23, 16, 3, 30));
        p.drawRect(QRectF(47, 10, 3, 30));
        QPainterPath beam;
        beam.moveTo(23, 16);
        beam.lineTo(50, 10);
        beam.lineTo(50, 17);
        beam.lineTo(23, 23);
        beam.closeSubpath();
        p.drawPath(beam);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sx::ui
