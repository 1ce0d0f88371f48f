/*
 * Converts between the options' packed colour integers and QColor. The current value is shown on a
 * button whose icon is a framed swatch and whose text is the colour's name in capitals. A click
 * opens the colour chooser, and a confirmed pick is only reported through colourChosen. The
 * button's own value changes only through setColour, so its owner decides whether to store the
 * pick.
 */
#include "ui/dialogs/colour_button.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace sx::ui {

QColor colourFromOption(std::int32_t value) {
    // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33; the top byte is ignored.
    const auto v = static_cast<std::uint32_t>(value);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// This is the inverse of colourFromOption. Alpha is dropped, so the top byte is always 0.
std::int32_t optionFromColour(const QColor& colour) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(colour.red()) |
                                     (static_cast<std::uint32_t>(colour.green()) << 8) |
                                     (static_cast<std::uint32_t>(colour.blue()) << 16));
}

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &ColourButton::choose);
    updateSwatch();
}

void ColourButton::setColour(std::int32_t value) {
    value_ = value;
    updateSwatch();
}

void ColourButton::choose() {
    const QColor chosen = QColorDialog::getColor(colourFromOption(value_), this, accessibleName());
    // An invalid colour means the chooser was cancelled, and then nothing is emitted.
    if (!chosen.isValid()) return;
    emit colourChosen(optionFromColour(chosen));
}

void ColourButton::updateSwatch() {
    // Drawn at the screen's pixel ratio so the frame stays one crisp pixel.
    const qreal ratio = devicePixelRatioF();
    const QSize size(32, 14);
    // For example, at ratio 2 the pixmap is 64 by 28 device pixels but is drawn in 32 by 14
    // logical units.
    QPixmap swatch(size * ratio);
    swatch.setDevicePixelRatio(ratio);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), colourFromOption(value_));
    // Pen width 0 draws a cosmetic one-pixel line. The 0.5 offset centres that line on a pixel
    // row.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
    painter.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    painter.end();
    setIcon(QIcon(swatch));
    setIconSize(size);
    setText(colourFromOption(value_).name().toUpper());
}

} // namespace sx::ui
