/*
 * Builds QIcons whose engine draws an SVG resource on demand at exactly the pixel size asked for,
 * and, when inks are given, recolours every drawn pixel with the ink of the icon's mode. paint
 * turns the logical rectangle into device pixels and hands it to pixmap, which first looks in
 * QPixmapCache under a key of resource, size and ink and only renders on a miss. Copies of an
 * engine share one renderer. buttonInks takes the inks from a palette's button and highlighted
 * text colours.
 */
#include "ui/svg_icon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>
#include <optional>
#include <utility>

namespace sx::ui {

namespace {

class SvgIconEngine final : public QIconEngine {
public:
    SvgIconEngine(QString resource, std::optional<IconInks> inks)
        : resource_(std::move(resource)), renderer_(std::make_shared<QSvgRenderer>(resource_)),
          inks_(std::move(inks)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatioF();
        // Asks for device pixels: a 16x16 rectangle at ratio 2.0 asks for 32x32, and setting the
        // ratio back makes that pixmap fill the 16x16 rectangle without scaling.
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // An empty size or an SVG that failed to load gives a null pixmap, which is not cached.
        if (size.isEmpty() || !renderer_->isValid()) return {};
        const std::optional<QColor> ink = inkFor(mode);
        // The same resource at another size, or in another mode or theme's ink, gets its own cache
        // entry; an untinted icon puts 0 in the ink place.
        const QString key = QStringLiteral("sx-svg:%1:%2x%3:%4")
                                .arg(resource_)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(ink ? ink->rgba() : 0u);
        QPixmap cached;
        if (QPixmapCache::find(key, &cached)) return cached;
        // Starts fully transparent so that the SourceIn fill below colours only what the SVG
        // itself covered.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer_->render(&painter, fitted(size));
        if (ink) {
            // Keeps each pixel's coverage and replaces its colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *ink);
        }
        painter.end();
        QPixmap result = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, result);
        return result;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        // `size` is already in device pixels.
        return pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QString key() const override { return QStringLiteral("SonorixSvgIconEngine"); }

    // Goes through the private copy constructor, so the clone shares renderer_ rather than parsing
    // the SVG again.
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }

    bool isNull() override { return !renderer_->isValid(); }

private:
    SvgIconEngine(const SvgIconEngine&) = default;

    std::optional<QColor> inkFor(QIcon::Mode mode) const {
        // Without inks there is no tint in any mode; the Normal and Active modes both take the
        // normal ink.
        if (!inks_) return std::nullopt;
        switch (mode) {
        case QIcon::Disabled:
            return inks_->disabled;
        case QIcon::Selected:
            return inks_->selected;
        default:
            return inks_->normal;
        }
    }

    // The drawing centred in `size` with its own proportions.
    QRectF fitted(const QSize& size) const {
        // Example: a 24x12 view box fitted into 32x32 scales to 32x16 at (0, 8); an SVG with no
        // view box fills the whole size.
        QSizeF drawing = renderer_->viewBoxF().size();
        if (drawing.isEmpty()) drawing = QSizeF(size);
        drawing.scale(QSizeF(size), Qt::KeepAspectRatio);
        return QRectF(
            QPointF((size.width() - drawing.width()) / 2, (size.height() - drawing.height()) / 2),
            drawing);
    }

    QString resource_;
    // Shared by the copies that QIcon makes; used on the GUI thread only.
    std::shared_ptr<QSvgRenderer> renderer_;
    std::optional<IconInks> inks_;
};

} // namespace

IconInks buttonInks(const QPalette& palette) {
    return {palette.color(QPalette::Active, QPalette::ButtonText),
            palette.color(QPalette::Disabled, QPalette::ButtonText),
            palette.color(QPalette::Active, QPalette::HighlightedText)};
}

// QIcon takes its engine as a pointer and owns it.
QIcon tintedSvgIcon(const QString& resource, const IconInks& inks) {
    return QIcon(new SvgIconEngine(resource, inks));
}

QIcon svgIcon(const QString& resource) {
    return QIcon(new SvgIconEngine(resource, std::nullopt));
}

} // namespace sx::ui
