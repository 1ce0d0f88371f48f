/*
 * Small helpers shared by the sample editor's dialogs: a text giving a sample's duration and byte
 * size, a wide spin box, a greyed wrapping note label, and the current instrument's sampling rate.
 */
#include "ui/sample_editor/sample_dialog_parts.h"

#include "model/module.h"
#include "sample_editing/sample_limits.h"
#include "ui/application.h"

#include <QLabel>
#include <QSpinBox>

namespace sx::ui {

QString sizeText(std::uint64_t frames, bool stereo, bool sixteenBit, std::uint32_t rate) {
    const double bytes = static_cast<double>(sampleBytes(frames, stereo, sixteenBit));
    // Sizes of 1 MiB or more are shown in MB, smaller ones in KB, each to one decimal.
    const QString size = bytes >= 1024.0 * 1024
                             ? QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1)
                             : QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 s at %2 Hz, %3")
        .arg(static_cast<double>(frames) / std::max<std::uint32_t>(rate, 1), 0, 'f', 2)
        .arg(rate)
        .arg(size);
}

QSpinBox* spinFor(QWidget* parent, const QString& suffix) {
    auto* spin = new QSpinBox(parent);
    spin->setSuffix(suffix);
    // Ten digits' width plus 40 pixels, leaving room for the suffix and the arrows.
    spin->setMinimumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 40);
    return spin;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

std::uint32_t currentRate(SampleEditorWindow& window) {
    const Module& module = window.app().module();
    return module.instrument(module.currentInstrument()).effectiveRate();
}

} // namespace sx::ui
