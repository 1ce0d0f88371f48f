#pragma once
// The sample editor's display: a time ruler over one lane per channel, the
// waveform drawn from the sample's summaries (or its frames when zoomed
// in), the selection, the loop with its two markers, the cursor and the
// play position. It only draws and reports what the mouse asks for; the
// window decides what happens (selections, loop edits, zooms, drawing).
//
// Mouse: drag to select (in a lane: that channel alone; between the lanes
// or in a mono sample: both), Shift+click extends, double-click asks for
// the loop or everything; a loop marker drags (Shift snaps to zero
// crossings); the wheel scrolls, Ctrl+wheel zooms around the pointer; with
// freehand drawing on, a drag draws into the lane.

#include "sample_editing/sample_display.h"
#include "sample_editing/sample_range.h"

#include <QImage>
#include <QWidget>

#include <array>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sx {
class SampleData;
class WaveformSummary;
} // namespace sx

namespace sx::ui {

// "Sample Editor: Display Type".
enum class WaveformStyle { Lines = 0, Dots = 1, Filled = 2 };

struct ShownLoop {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    // What is drawn. The data stays the caller's; it must stay alive (and
    // unchanged) until the next setSample. Null shows an empty display.
    void setSample(const SampleData* data, std::shared_ptr<const WaveformSummary> summary);
    [[nodiscard]] const SampleData* sample() const { return data_; }
    void setDisplay(const DisplayRange& shown);
    [[nodiscard]] const DisplayRange& display() const { return shown_; }
    void setSelection(const SampleSelection& selection);
    [[nodiscard]] const SampleSelection& selection() const { return selection_; }
    void setLoop(std::optional<ShownLoop> loop);
    void setPlayPosition(std::optional<std::uint32_t> frame);
    [[nodiscard]] std::optional<std::uint32_t> playPosition() const { return play_; }
    void setWaveformStyle(WaveformStyle style, int pixelDensity);
    // The ruler counts frames, or seconds at `rate`.
    void setRuler(bool seconds, std::uint32_t rate);
    [[nodiscard]] bool rulerInSeconds() const { return seconds_; }
    void setFreehand(bool on);
    // Read-only: selections and zooms still work, drawing and marker drags
    // do not.
    void setReadOnly(bool on);

    // The drawing area (below the ruler), its width in pixels (the columns
    // freehand drawing needs) and a lane's rectangle.
    [[nodiscard]] QRect waveArea() const;
    [[nodiscard]] int columns() const { return waveArea().width(); }
    [[nodiscard]] QRect laneRect(int lane) const;
    [[nodiscard]] int rulerHeight() const;
    // The frame under an x position of the widget (limited to the display).
    [[nodiscard]] std::uint32_t frameAt(double x) const;
    // Where a frame's left edge is drawn.
    [[nodiscard]] double xOf(double frame) const;

    // What the mouse asked for.
    std::function<void(const SampleSelection&)> onSelect;
    std::function<void(const DisplayRange&)> onDisplay;
    // A loop marker was let go at a frame (the end marker's frame is the
    // first frame after the loop); `snap` when Shift was held.
    std::function<void(bool endMarker, std::uint32_t frame, bool snap)> onLoopMarker;
    // A loop marker being dragged is over a frame (as for onLoopMarker).
    std::function<void(bool endMarker, std::uint32_t frame)> onLoopMarkerMoved;
    // A double-click at a frame.
    std::function<void(std::uint32_t frame)> onDoubleClick;
    // A freehand stroke ended: the drawn copy of the sample.
    std::function<void(std::unique_ptr<SampleData>)> onStroke;
    // The pointer is over a frame of a channel (nothing when it left).
    std::function<void(std::optional<std::uint32_t> frame, int channel)> onPointer;
    // The ruler was clicked (frames and seconds change places).
    std::function<void()> onRulerClick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Drag { None, Select, LoopStart, LoopEnd, Stroke, Ruler };
    struct Colours;

    [[nodiscard]] int lanes() const;
    // The lane under y (-1 between lanes or outside them).
    [[nodiscard]] int laneAt(int y) const;
    [[nodiscard]] const SampleData* shownData() const;
    // The loop marker near x, if any.
    [[nodiscard]] std::optional<Drag> markerAt(double x) const;
    [[nodiscard]] std::int16_t valueAt(int lane, int y) const;
    void drawRuler(QPainter& painter, const Colours& colours) const;
    void drawLane(QPainter& painter, int lane, const Colours& colours) const;
    void drawMarks(QPainter& painter, const Colours& colours) const;
    void selectTo(std::uint32_t frame);
    void strokeTo(const QPoint& at);
    void autoscroll(double x);
    void updatePointerShape(const QPoint& at);

    const SampleData* data_ = nullptr;
    std::shared_ptr<const WaveformSummary> summary_;
    DisplayRange shown_;
    SampleSelection selection_;
    std::optional<ShownLoop> loop_;
    std::optional<std::uint32_t> play_;
    WaveformStyle style_ = WaveformStyle::Lines;
    int density_ = 1;
    bool seconds_ = false;
    std::uint32_t rate_ = 22050;
    bool freehand_ = false;
    bool readOnly_ = false;

    Drag drag_ = Drag::None;
    std::uint32_t anchor_ = 0; // the selection's fixed end while dragging
    int dragFirstChannel_ = kLeftChannel;
    int dragLastChannel_ = kRightChannel;
    std::uint32_t markerFrame_ = 0; // where a dragged marker is
    std::unique_ptr<SampleData> stroke_;
    int strokeLane_ = 0;
    std::optional<QPoint> strokeLast_;
    QPoint pressAt_;
    // The lanes' pixels, kept between paints so that they are not reallocated.
    mutable std::array<QImage, 2> canvas_;
};

} // namespace sx::ui
