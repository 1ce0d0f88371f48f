#include "ui/status_parts.h"

#include <QLabel>
#include <QResizeEvent>

namespace sx::ui {

namespace {
constexpr int kNoticeMs = 5000;
}

StatusParts::StatusParts(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    // The parts share the width in the proportions of their edges; their
    // texts never push the bar wider.
    int left = 0;
    for (std::size_t i = 0; i < kStatusParts; ++i) {
        QLabel*& label = labels_[i];
        label = new QLabel(this);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setContentsMargins(4, 0, 4, 0);
        label->installEventFilter(this);
        addWidget(label, kStatusPartEdges[i] - left);
        left = kStatusPartEdges[i];
    }
    // A notice takes the whole bar; the parts come back when it ends.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
        for (QLabel* label : labels_)
            label->setVisible(message.isEmpty());
    });
    layoutParts();
}

void StatusParts::setValues(const StatusValues& values) {
    if (values == values_) return;
    values_ = values;
    layoutParts();
}

QString StatusParts::partText(StatusPart part) const {
    return labels_[static_cast<std::size_t>(part)]->text();
}

void StatusParts::notice(const QString& text) {
    showMessage(text, kNoticeMs);
}

void StatusParts::progressDone() {
    if (currentMessage().endsWith(QLatin1String("..."))) clearMessage();
}

void StatusParts::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    layoutParts();
}

bool StatusParts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) layoutParts();
    return QStatusBar::eventFilter(watched, event);
}

void StatusParts::layoutParts() {
    // The bar's layout takes its margins and the gaps between the parts
    // from the width, so a part laid out has less room than its share of
    // the bar: its own width counts once it has one.
    const auto widths = statusPartWidths(width());
    for (std::size_t i = 0; i < kStatusParts; ++i) {
        QLabel* label = labels_[i];
        const int share = label->isVisible() && label->width() > 1
                              ? std::min(widths[i], label->width())
                              : widths[i];
        const int room = std::max(1, share - label->contentsMargins().left() -
                                         label->contentsMargins().right() - 2);
        const auto forms = statusForms(static_cast<StatusPart>(i), values_);
        const QFontMetrics metrics = label->fontMetrics();
        const std::size_t chosen = chooseStatusForm(forms, room, [&](std::string_view text) {
            return metrics.horizontalAdvance(
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        });
        const QString text = QString::fromStdString(forms[chosen]);
        if (label->text() != text) label->setText(text);
    }
}

} // namespace sx::ui
