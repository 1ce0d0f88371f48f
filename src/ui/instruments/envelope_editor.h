#pragma once
// The envelope editor of Instrument Properties: the volume, panning and
// pitch envelopes of the current slot drawn as a graph whose points are
// dragged, added (a click on empty ground) and removed (right click or
// Delete), their on switch, sustain and loop markers, the point under
// edit as numbers, the fade-out and the auto-vibrato. It decides nothing
// itself: every change goes to the edit layer's envelope edits through the
// dialog (one undo step each, a drag included), and the dialog shows the
// stored envelopes again.

#include "model/envelope.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabBar;

namespace sx::ui {

class EnvelopeGraph;

class EnvelopeEditor final : public QWidget {
public:
    // Makes one edit of the slot's envelopes: its name for the Edit menu,
    // the change, and a merge key (edits with the same key in a row are
    // one undo step).
    using Apply = std::function<void(const std::string& name,
                                     const std::function<void(InstrumentEnvelopes&)>& change,
                                     const std::string& mergeKey)>;

    EnvelopeEditor(QWidget* parent, Apply apply);

    // Shows a slot's envelopes; `playable` is false for slots whose notes
    // never reach the mixer (empty or MIDI), which leaves it all disabled.
    void showEnvelopes(const InstrumentEnvelopes& envelopes, bool playable);

    [[nodiscard]] EnvelopeKind shownKind() const { return kind_; }
    [[nodiscard]] EnvelopeGraph* graph() const { return graph_; }

private:
    void change(const std::string& name, const std::function<void(Envelope&)>& edit,
                const std::string& mergeKey = {});
    void changeAll(const std::string& name, const std::function<void(InstrumentEnvelopes&)>& edit,
                   const std::string& mergeKey = {});
    void showKind();
    void showPoint();
    [[nodiscard]] const Envelope& shown() const { return envelopes_.of(kind_); }

    Apply apply_;
    InstrumentEnvelopes envelopes_;
    EnvelopeKind kind_ = EnvelopeKind::Volume;
    int dragCount_ = 0;

    QTabBar* kinds_ = nullptr;
    QCheckBox* on_ = nullptr;
    EnvelopeGraph* graph_ = nullptr;
    QCheckBox* sustain_ = nullptr;
    QSpinBox* sustainBegin_ = nullptr;
    QSpinBox* sustainEnd_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QSpinBox* loopBegin_ = nullptr;
    QSpinBox* loopEnd_ = nullptr;
    QLabel* pointLabel_ = nullptr;
    QSpinBox* pointTick_ = nullptr;
    QSpinBox* pointValue_ = nullptr;
    QSpinBox* fadeOut_ = nullptr;
    QLabel* fadeInfo_ = nullptr;
    QComboBox* vibratoWave_ = nullptr;
    QSpinBox* vibratoDepth_ = nullptr;
    QSpinBox* vibratoSpeed_ = nullptr;
    QSpinBox* vibratoSweep_ = nullptr;
};

// The graph: ticks across, values up. Calls back for every change the
// mouse or keys ask for; draws what it was last shown.
class EnvelopeGraph final : public QWidget {
public:
    struct Callbacks {
        // A point dragged (tick, value); `gesture` numbers the drag.
        std::function<void(int index, int tick, int value, int gesture)> move;
        // Returns the new point's index, or -1 when none was added.
        std::function<int(int tick, int value)> add;
        std::function<void(int index)> remove;
        // The selected point changed (-1 none).
        std::function<void(int index)> selected;
    };

    EnvelopeGraph(QWidget* parent, Callbacks callbacks);

    void showEnvelope(const Envelope& envelope);
    [[nodiscard]] int selectedPoint() const { return selected_; }
    void selectPoint(int index);
    // Where a point is drawn, for tests that click on it.
    [[nodiscard]] QPointF pointPosition(int index) const;
    [[nodiscard]] QPointF position(int tick, int value) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QRectF plotArea() const;
    // The part of the plot the points are placed in.
    [[nodiscard]] QRectF pointArea() const;
    [[nodiscard]] int tickAt(double x) const;
    [[nodiscard]] int valueAt(double y) const;
    [[nodiscard]] int pointNear(QPointF at) const;
    void fitTicks();

    Callbacks callbacks_;
    Envelope envelope_;
    int visibleTicks_ = 64;
    int selected_ = -1;
    int dragging_ = -1;
    int gesture_ = 0;
};

} // namespace sx::ui
