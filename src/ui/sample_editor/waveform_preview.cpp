/*
 * Draws an instrument slot's sample into an image from the shared waveform summaries, with a
 * centre line per channel, the loop region shaded and a border. The same picture is painted by
 * WaveformPreview at widget size, and encoded as a PNG data URI for tooltips on item views. Each
 * picture is built when it is asked for, in a paint or a tooltip event, and none is kept.
 */
#include "ui/sample_editor/waveform_preview.h"

#include "model/module.h"
#include "model/sample_data.h"
#include "sample_editing/summary_cache.h"
#include "sample_editing/waveform_summary.h"
#include "ui/application.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <vector>

namespace sx::ui {

namespace {
constexpr int kPreviewHeight = 56;
constexpr QSize kToolTipSize(240, 60);
} // namespace

// Returns a null image when the slot has no sample, no summary or the size is empty.
QImage waveformPicture(const Module& module, int slot, QSize size, qreal ratio,
                       const QPalette& palette) {
    const SampleData* data = module.sampleData(slot);
    const auto summary = sharedSummaries().get(module, slot);
    if (data == nullptr || !summary || size.isEmpty()) return {};
    // The image is sized in device pixels, and its device pixel ratio makes the painter below work
    // in logical units.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    const int lanes = data->stereo() ? 2 : 1;
    const int columns = image.width();
    std::vector<Peak> peaks(static_cast<std::size_t>(columns));
    // Each device column spans length / columns frames; e.g. 48000 frames drawn 240 logical pixels
    // wide at ratio 2 give 480 columns of 100 frames.
    const double step = static_cast<double>(data->length()) / columns;
    QColor wave = palette.color(QPalette::Highlight);
    // The highlight colour is lightened on a dark base and darkened on a light one so the wave
    // stands out either way.
    wave = palette.color(QPalette::Base).lightnessF() < 0.5 ? wave.lighter(140) : wave.darker(130);
    QColor zero = palette.color(QPalette::Mid);
    for (int lane = 0; lane < lanes; ++lane) {
        const double top = static_cast<double>(size.height()) * lane / lanes;
        // half is one lane's half-height less a pixel, so a full-scale peak stays inside its lane.
        const double half = size.height() / (2.0 * lanes) - 1;
        const double mid = top + half + 1;
        painter.setPen(zero);
        painter.drawLine(QPointF(0, mid), QPointF(size.width(), mid));
        summary->columns(*data, lane, 0, step, peaks);
        QPen pen(wave);
        pen.setWidthF(1 / ratio);
        painter.setPen(pen);
        for (int c = 0; c < columns; ++c) {
            const Peak& peak = peaks[static_cast<std::size_t>(c)];
            if (peak.empty()) continue;
            // x is the centre of device column c, converted back to logical units.
            const double x = (c + 0.5) / ratio;
            // Peaks are scaled by 32768 to the lane's half-height; the half device pixel added at
            // each end means a flat column still draws a short line.
            painter.drawLine(QPointF(x, mid - peak.high / 32768.0 * half - 0.5 / ratio),
                             QPointF(x, mid - peak.low / 32768.0 * half + 0.5 / ratio));
        }
    }
    // The loop, where there is one.
    const Instrument& record = module.instrument(slot);
    if (record.flag(instflag::Loop) && record.loopLength() > 0) {
        QColor loop(0x2e, 0xa0, 0x43);
        loop.setAlphaF(0.18f);
        // The loop's start and end map to x in proportion to the sample length, so the shaded band
        // matches the wave drawn above it.
        const double x0 = size.width() * static_cast<double>(record.loopStart()) / data->length();
        const double x1 = size.width() *
                          static_cast<double>(record.loopStart() + record.loopLength()) /
                          data->length();
        painter.fillRect(QRectF(x0, 0, x1 - x0, size.height()), loop);
    }
    painter.setPen(palette.color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // The border is inset by one device pixel so its right and bottom edges fall inside the image.
    painter.drawRect(QRectF(0, 0, size.width() - 1.0 / ratio, size.height() - 1.0 / ratio));
    return image;
}

QString waveformToolTip(const Module& module, int slot, const QPalette& palette) {
    // Tooltips use a fixed logical size at ratio 1.
    const QImage picture = waveformPicture(module, slot, kToolTipSize, 1.0, palette);
    if (picture.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The PNG is embedded as base64 in an img tag, which Qt's rich-text tooltips can show.
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(kToolTipSize.width())
        .arg(kToolTipSize.height());
}

namespace {

// Parented to the view, so it is deleted with it, and it filters the viewport, where tooltip
// events arrive.
class WaveformToolTips final : public QObject {
public:
    WaveformToolTips(SonorixApp& app, QAbstractItemView* view)
        : QObject(view), app_(app), view_(view) {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        const QString picture = index.isValid()
                                    ? waveformToolTip(app_.module(), index.row(), view_->palette())
                                    : QString();
        // With no picture the tooltip is hidden; the event is still reported as handled, so the
        // view's own tooltip text is not shown for that row.
        if (picture.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the row's rectangle keeps the tooltip up while the pointer stays on that
            // row.
            QToolTip::showText(help->globalPos(), picture, view_->viewport(),
                               view_->visualRect(index));
        }
        return true;
    }

private:
    SonorixApp& app_;
    QAbstractItemView* view_;
};

} // namespace

void showWaveformToolTips(SonorixApp& app, QAbstractItemView* view) {
    // The object deletes itself along with its view parent, so the pointer is not kept.
    new WaveformToolTips(app, view);
}

WaveformPreview::WaveformPreview(SonorixApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("preview"));
    setMinimumHeight(kPreviewHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Waveform preview"));
}

void WaveformPreview::showSlot(int slot) {
    slot_ = slot;
    update();
}

QSize WaveformPreview::sizeHint() const {
    return {320, kPreviewHeight};
}

// The picture is rebuilt at each paint at the widget's size and device pixel ratio; without a
// sample a placeholder text and border fill the widget instead.
void WaveformPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage picture =
        waveformPicture(app_.module(), slot_, size(), devicePixelRatioF(), palette());
    if (picture.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No sample"));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    painter.drawImage(QPoint(0, 0), picture);
}

} // namespace sx::ui
