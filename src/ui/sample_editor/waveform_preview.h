#pragma once
// A small picture of an instrument's sample, from the same summaries the
// sample editor draws from: Instrument Properties shows one, the
// Instrument List shows one in its tooltip.

#include <QImage>
#include <QWidget>

class QAbstractItemView;

namespace sx {
class Module;
}

namespace sx::ui {

class SonorixApp;

// The slot's sample drawn at `size` (device pixels at `ratio`), in the
// palette's colours; a null image when the slot holds no sample.
QImage waveformPicture(const Module& module, int slot, QSize size, qreal ratio,
                       const QPalette& palette);

// An HTML tooltip with the picture of the slot's sample (empty without one).
QString waveformToolTip(const Module& module, int slot, const QPalette& palette);

// Rows of `view` are instrument slots: resting the pointer on one shows a
// picture of its sample (built when asked for, not before).
void showWaveformToolTips(SonorixApp& app, QAbstractItemView* view);

class WaveformPreview final : public QWidget {
public:
    explicit WaveformPreview(SonorixApp& app, QWidget* parent = nullptr);
    // Shows the slot's sample (or nothing).
    void showSlot(int slot);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SonorixApp& app_;
    int slot_ = -1;
};

} // namespace sx::ui
