#include "ui/readable_palette.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>

namespace sx::ui {

namespace {

QColor between(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

// Draws check and radio boxes as if on a lighter window, so that the frame
// the style derives from the window stands out of the dark field.
class ReadableBoxes final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Copied as the option it is (the style casts it back).
        const auto lighten = [](QStyleOption& copy) {
            copy.palette.setColor(QPalette::Window,
                                  between(copy.palette.color(QPalette::Window),
                                          copy.palette.color(QPalette::WindowText), 45));
        };
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton lighter(*button);
            lighten(lighter);
            QProxyStyle::drawPrimitive(element, &lighter, painter, widget);
            return;
        }
        QStyleOption lighter(*option);
        lighten(lighter);
        QProxyStyle::drawPrimitive(element, &lighter, painter, widget);
    }
};

} // namespace

bool paletteIsDark() {
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

void keepControlsReadable(QApplication& application) {
    if (!paletteIsDark()) return;
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::PlaceholderText,
                         between(palette.color(group, QPalette::Base),
                                 palette.color(group, QPalette::Text), 55));
    QApplication::setPalette(palette);
    // Only Fusion draws the frames from the window colour; other styles
    // have their own dark looks. The application owns the style it is given.
    const QString style = QApplication::style()->name();
    if (style.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        application.setStyle(new ReadableBoxes(style));
}

} // namespace sx::ui
