#pragma once
// A wave pane of the synthsound editor (SynthWaveClass): one waveform drawn
// as 128 columns, 256, 128 or 64 rows high, columns and rows as many whole
// pixels as the room allows, in device pixels so that it stays crisp at any
// scale. The bytes the sound plays are
// drawn strongly, those beyond its length faintly; the selection and the
// focused pane are marked.
//
// The mouse draws as the draw mode says: Pixel sets the byte under it while
// the button is held, Line draws from the press to the release, Range
// selects. The pane only reports what the mouse did; the editor window
// changes the waveform.

#include "model/synth_sound.h"
#include "synth_editing/wave_pane_layout.h"
#include "synth_editing/waveform_ops.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

namespace sx::ui {

enum class DrawMode { Pixel = 0, Line = 1, Range = 2 };

class WaveCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit WaveCanvas(QWidget* parent = nullptr);

    // What the pane shows: a waveform (null shows `emptyText` instead), its
    // selection, and whether it is the focused pane.
    void showWave(const Waveform* wave, ByteRange selection, bool focused,
                  const QString& emptyText = {});
    void setDrawMode(DrawMode mode) { mode_ = mode; }
    [[nodiscard]] bool showsWave() const { return wave_.has_value(); }

    [[nodiscard]] WavePaneLayout paneLayout() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // Any press: this pane becomes the focused one.
    void pressed();
    // Pixel mode: a stroke begins (first) and goes on.
    void pixelDrawn(int byte, int value, bool first);
    // Line mode, on release.
    void lineDrawn(int fromByte, int fromValue, int toByte, int toValue);
    // Range mode: the selection from the press to the mouse.
    void rangeSelected(int anchor, int byte);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Point {
        int byte;
        int value;
    };
    // The byte (kept inside the pane) and value under a position.
    [[nodiscard]] Point pointAt(QPointF position) const;

    std::optional<Waveform> wave_;
    ByteRange selection_;
    bool focused_ = false;
    QString emptyText_;
    DrawMode mode_ = DrawMode::Pixel;
    bool dragging_ = false;
    Point anchor_{0, 0};  // where the button went down
    Point current_{0, 0}; // where the mouse is while it is held
};

} // namespace sx::ui
