/*
 * Edits one instrument's envelopes, fade-out and auto-vibrato through two classes. EnvelopeEditor
 * keeps a copy of the instrument's envelopes and shows the kind chosen on its tab bar, both in an
 * EnvelopeGraph and in spin boxes. It turns every user change into a named edit that it hands to
 * its apply function. EnvelopeGraph draws one envelope and turns mouse and key input into move,
 * add, remove and select callbacks. The editor's copy changes only through showEnvelopes, which
 * refills every control with its signals blocked. Merge keys let repeated edits from one drag or
 * one field be grouped, and the graph counts gestures to tell one drag from the next.
 */
#include "ui/instruments/envelope_editor.h"

#include "edit/envelope_edits.h"
#include "ui/guarded.h"
#include "ui/steady_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sx::ui {

namespace {

constexpr int kMinimumTicks = 64;  // the graph never shows fewer
constexpr double kTickRoom = 1.15; // room after the last point
constexpr double kGrabRadius = 7;  // px around a point that take the mouse
constexpr double kPointSize = 7;   // px, the drawn square
constexpr int kGridSpacing = 48;   // px at least between tick lines
// Ticks taken from the mouse are clamped to this.
constexpr int kMaxTick = 0xFFFF;
constexpr int kMaxFadeOut = 0xFFFF;
constexpr int kMaxSweep = 0xFFFF;

// Indexed by the EnvelopeKind value, so the tab order follows that enum.
const char* const kKindNames[kEnvelopeKinds] = {"Volume", "Panning", "Pitch"};
// The combo box's index is stored directly as the VibratoWave value.
const char* const kWaveNames[kVibratoWaves] = {"Sine", "Square", "Ramp Down", "Ramp Up", "Random"};

QSpinBox* numberBox(QWidget* parent, int minimum, int maximum, const QString& tip) {
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setKeyboardTracking(false); // Enter, focus out and arrows commit, not every digit
    box->setAccelerated(true);
    box->setToolTip(tip);
    return box;
}

void showNumber(QSpinBox* box, int value) {
    // Blocking signals keeps a shown value from being sent back as an edit.
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

void showCheck(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

// What the fade-out means in ticks.
QString fadeText(int fadeOut) {
    if (fadeOut == 0) return QStringLiteral("no fade");
    // The ceiling of kFadeScale divided by the fade-out, that is, the ticks a released note takes
    // to fall silent; a fade-out equal to the scale gives 1 tick, and a fade-out of 1 gives the
    // most ticks.
    const auto ticks = (InstrumentEnvelopes::kFadeScale + static_cast<std::uint32_t>(fadeOut) - 1) /
                       static_cast<std::uint32_t>(fadeOut);
    return ticks == 1 ? QStringLiteral("silent after 1 tick")
                      : QStringLiteral("silent after %1 ticks").arg(ticks);
}

// The labels of the value axis' top and bottom.
std::pair<QString, QString> axisLabels(EnvelopeKind kind) {
    switch (kind) {
    case EnvelopeKind::Panning:
        return {QStringLiteral("Right"), QStringLiteral("Left")};
    case EnvelopeKind::Pitch:
        // The pitch axis spans from minus to plus 16 semitones.
        return {QStringLiteral("+16 st"), QStringLiteral("\u221216 st")};
    case EnvelopeKind::Volume:
        break;
    }
    // Volume, and any kind not listed above, gets 64 at the top and 0 at the bottom.
    return {QStringLiteral("64"), QStringLiteral("0")};
}

} // namespace

// ------------------------------------------------------------------ editor

EnvelopeEditor::EnvelopeEditor(QWidget* parent, Apply apply)
    : QWidget(parent), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("envelopeEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    kinds_ = new QTabBar(this);
    kinds_->setObjectName(QStringLiteral("envelopeKind"));
    kinds_->setExpanding(false);
    kinds_->setDrawBase(false);
    for (const char* name : kKindNames)
        kinds_->addTab(QString::fromLatin1(name));
    // Connected after the tabs are added, so the currentChanged from adding the first tab never
    // reaches this lambda while graph_ is still null.
    connect(kinds_, &QTabBar::currentChanged, this, [this](int index) {
        // The tab index is clamped into the known kinds before the cast.
        kind_ = static_cast<EnvelopeKind>(std::clamp(index, 0, kEnvelopeKinds - 1));
        // Point indexes belong to the previous envelope, so the selection is cleared.
        graph_->selectPoint(-1);
        showKind();
    });
    top->addWidget(kinds_);
    top->addStretch();
    on_ = new QCheckBox(QStringLiteral("On"), this);
    on_->setObjectName(QStringLiteral("envelopeOn"));
    on_->setToolTip(QStringLiteral("Notes of this instrument play the envelope"));
    connect(on_, &QCheckBox::toggled, this, [this](bool on) {
        // The undo name comes from the kind shown, for example "Volume Envelope".
        change(std::string(kKindNames[static_cast<int>(kind_)]) + " Envelope",
               [on](Envelope& e) { switchEnvelope(e, on); });
    });
    top->addWidget(on_);
    layout->addLayout(top);

    EnvelopeGraph::Callbacks callbacks;
    // Every move in one drag carries the same gesture number in its merge key, so that drag's
    // moves can merge into one step, while the next drag gets a new key.
    callbacks.move = [this](int index, int tick, int value, int gesture) {
        change(
            "Move Envelope Point", [=](Envelope& e) { moveEnvelopePoint(e, index, tick, value); },
            "Envelope Drag " + std::to_string(gesture));
    };
    callbacks.add = [this](int tick, int value) {
        // Stays empty if the edit is not run or an error is caught, so the graph gets -1 and does
        // not select anything.
        std::optional<int> added;
        change("Add Envelope Point", [&](Envelope& e) {
            // The first point of an empty envelope is meant to be heard.
            if (e.count() == 0) e.setOn(true);
            added = addEnvelopePoint(e, tick, value);
        });
        return added.value_or(-1);
    };
    callbacks.remove = [this](int index) {
        change("Delete Envelope Point", [index](Envelope& e) { removeEnvelopePoint(e, index); });
    };
    // A change of selection reloads the point fields.
    callbacks.selected = [this](int) { showPoint(); };
    // graph_ exists from this point on; the tab-bar lambda above depends on it.
    graph_ = new EnvelopeGraph(this, std::move(callbacks));
    layout->addWidget(graph_, 1);

    // Markers and the point under edit.
    auto* markers = new QHBoxLayout;
    const auto spanControls = [this, markers](const QString& text, const char* name,
                                              QCheckBox*& box, QSpinBox*& begin, QSpinBox*& end,
                                              bool sustain) {
        box = new QCheckBox(text, this);
        // The boxes count points from 1, and the commit subtracts 1 to store zero-based indexes.
        begin = numberBox(this, 1, Envelope::kMaxPoints, QStringLiteral("First point"));
        end = numberBox(this, 1, Envelope::kMaxPoints, QStringLiteral("Last point"));
        // Each of the three controls commits the whole span, read from all three, so the checkbox
        // and both ends are written together.
        const auto commit = [this, name, sustain, box, begin, end] {
            const EnvelopeSpan span{box->isChecked(), static_cast<std::uint8_t>(begin->value() - 1),
                                    static_cast<std::uint8_t>(end->value() - 1)};
            change(name, [&](Envelope& e) { sustain ? e.setSustain(span) : e.setLoop(span); });
        };
        connect(box, &QCheckBox::toggled, this, commit);
        connect(begin, &QSpinBox::valueChanged, this, commit);
        connect(end, &QSpinBox::valueChanged, this, commit);
        markers->addWidget(box);
        markers->addWidget(begin);
        markers->addWidget(new QLabel(QStringLiteral("to"), this));
        markers->addWidget(end);
        markers->addSpacing(12);
    };
    spanControls(QStringLiteral("Sustain"), "Envelope Sustain", sustain_, sustainBegin_,
                 sustainEnd_, true);
    sustain_->setToolTip(QStringLiteral(
        "Held notes stay on this point (or loop between these points) until released"));
    spanControls(QStringLiteral("Loop"), "Envelope Loop", loop_, loopBegin_, loopEnd_, false);
    loop_->setToolTip(QStringLiteral("The envelope repeats between these points"));
    markers->addStretch();
    pointLabel_ = new QLabel(this);
    pointLabel_->setObjectName(QStringLiteral("envelopePoint"));
    // Width is reserved for the widest text, so the row does not jump as the label changes.
    keepWidthFor(pointLabel_, {QStringLiteral("Point %1:").arg(Envelope::kMaxPoints),
                               QStringLiteral("Point \u2013")});
    markers->addWidget(pointLabel_);
    pointTick_ = numberBox(this, 0, kMaxTick, QStringLiteral("Ticks from the note's start"));
    pointTick_->setPrefix(QStringLiteral("Tick "));
    // showKind replaces this range with the shown envelope's own minimum and maximum.
    pointValue_ = numberBox(this, 0, 64, {});
    pointValue_->setPrefix(QStringLiteral("Value "));
    const auto commitPoint = [this] {
        // Does nothing when no point is selected.
        const int index = graph_->selectedPoint();
        if (index < 0) return;
        change(
            "Move Envelope Point",
            [&](Envelope& e) {
                moveEnvelopePoint(e, index, pointTick_->value(), pointValue_->value());
            },
            "Envelope Point Fields");
    };
    connect(pointTick_, &QSpinBox::valueChanged, this, commitPoint);
    connect(pointValue_, &QSpinBox::valueChanged, this, commitPoint);
    markers->addWidget(pointTick_);
    markers->addWidget(pointValue_);
    layout->addLayout(markers);

    // Fade-out and auto-vibrato, for the whole instrument.
    auto* sound = new QHBoxLayout;
    sound->addWidget(new QLabel(QStringLiteral("Fade-Out:"), this));
    fadeOut_ = numberBox(this, 0, kMaxFadeOut,
                         QStringLiteral("How much of 65536 a released note loses each tick "
                                        "(with the volume envelope on)"));
    fadeOut_->setObjectName(QStringLiteral("fadeOut"));
    connect(fadeOut_, &QSpinBox::valueChanged, this, [this](int value) {
        // The fade-out belongs to the whole instrument, not to the shown kind, so it goes through
        // changeAll.
        changeAll(
            "Fade-Out",
            [value](InstrumentEnvelopes& e) { e.fadeOut = static_cast<std::uint16_t>(value); },
            "Fade-Out");
    });
    sound->addWidget(fadeOut_);
    fadeInfo_ = new QLabel(fadeText(0), this);
    fadeInfo_->setObjectName(QStringLiteral("fadeInfo"));
    // fadeText(1) gives the most ticks and so the longest text.
    keepWidthFor(fadeInfo_, {fadeText(0), fadeText(1)}); // the most ticks
    sound->addWidget(fadeInfo_);
    sound->addSpacing(16);
    sound->addWidget(new QLabel(QStringLiteral("Vibrato:"), this));
    vibratoWave_ = new QComboBox(this);
    vibratoWave_->setObjectName(QStringLiteral("vibratoWave"));
    for (const char* name : kWaveNames)
        vibratoWave_->addItem(QString::fromLatin1(name));
    // activated fires only on user choices, so showEnvelopes setting the index makes no edit.
    connect(vibratoWave_, &QComboBox::activated, this, [this](int index) {
        changeAll("Vibrato Wave", [index](InstrumentEnvelopes& e) {
            e.vibrato.wave = static_cast<VibratoWave>(index);
        });
    });
    sound->addWidget(vibratoWave_);
    vibratoDepth_ = numberBox(this, 0, 255, QStringLiteral("Depth in 1/64 semitone"));
    vibratoDepth_->setPrefix(QStringLiteral("Depth "));
    vibratoSpeed_ = numberBox(this, 0, 255,
                              QStringLiteral("Speed: 256 is one cycle a tick, 8 one in 32 ticks"));
    vibratoSpeed_->setPrefix(QStringLiteral("Speed "));
    vibratoSweep_ = numberBox(this, 0, kMaxSweep,
                              QStringLiteral("Ticks from the note's start to the full depth"));
    vibratoSweep_->setPrefix(QStringLiteral("Sweep "));
    vibratoSweep_->setSuffix(QStringLiteral(" ticks"));
    const auto vibratoField = [this](QSpinBox* box, const char* name,
                                     void (*set)(AutoVibrato&, int)) {
        connect(box, &QSpinBox::valueChanged, this, [this, name, set](int value) {
            changeAll(
                name, [&](InstrumentEnvelopes& e) { set(e.vibrato, value); }, name);
        });
    };
    vibratoField(vibratoDepth_, "Vibrato Depth",
                 [](AutoVibrato& v, int x) { v.depth = static_cast<std::uint8_t>(x); });
    vibratoField(vibratoSpeed_, "Vibrato Speed",
                 [](AutoVibrato& v, int x) { v.speed = static_cast<std::uint8_t>(x); });
    vibratoField(vibratoSweep_, "Vibrato Sweep",
                 [](AutoVibrato& v, int x) { v.sweep = static_cast<std::uint16_t>(x); });
    sound->addWidget(vibratoDepth_);
    sound->addWidget(vibratoSpeed_);
    sound->addWidget(vibratoSweep_);
    sound->addStretch();
    layout->addLayout(sound);
    // Fills the controls from the default envelopes held before showEnvelopes is first called.
    showKind();
}

void EnvelopeEditor::change(const std::string& name, const std::function<void(Envelope&)>& edit,
                            const std::string& mergeKey) {
    // The kind is read now, so the edit goes to the kind that was shown when the change began.
    const EnvelopeKind kind = kind_;
    changeAll(
        name, [&](InstrumentEnvelopes& e) { edit(e.of(kind)); }, mergeKey);
}

void EnvelopeEditor::changeAll(const std::string& name,
                               const std::function<void(InstrumentEnvelopes&)>& edit,
                               const std::string& mergeKey) {
    // An error from the apply function is reported by the guard and does not leave the slot.
    guardedCall([&] { apply_(name, edit, mergeKey); });
}

void EnvelopeEditor::showEnvelopes(const InstrumentEnvelopes& envelopes, bool playable) {
    // shown() reads this copy; every control is refilled from it next.
    envelopes_ = envelopes;
    // A non-playable instrument greys out the whole editor, graph included.
    setEnabled(playable);
    showKind();
    showNumber(fadeOut_, envelopes.fadeOut);
    fadeInfo_->setText(fadeText(envelopes.fadeOut));
    {
        const QSignalBlocker quiet(vibratoWave_);
        vibratoWave_->setCurrentIndex(static_cast<int>(envelopes.vibrato.wave));
    }
    showNumber(vibratoDepth_, envelopes.vibrato.depth);
    showNumber(vibratoSpeed_, envelopes.vibrato.speed);
    showNumber(vibratoSweep_, envelopes.vibrato.sweep);
}

void EnvelopeEditor::showKind() {
    const Envelope& envelope = shown();
    {
        const QSignalBlocker quiet(kinds_);
        // Signals are blocked so that setting the tab does not run its lambda, which would clear
        // the selection.
        kinds_->setCurrentIndex(static_cast<int>(kind_));
    }
    showCheck(on_, envelope.on());
    graph_->showEnvelope(envelope);
    const int count = envelope.count();
    const auto showSpan = [count](const EnvelopeSpan& span, QCheckBox* box, QSpinBox* begin,
                                  QSpinBox* end) {
        showCheck(box, span.on);
        // The span checkboxes are disabled while there are no points to mark.
        box->setEnabled(count > 0);
        for (QSpinBox* marker : {begin, end}) {
            const QSignalBlocker quiet(marker);
            // The range is at least 1..1, so an empty envelope still has a valid range; five
            // points give 1..5. Signals are blocked, so a clamp by the new range commits nothing.
            marker->setRange(1, std::max(count, 1));
            // The marker boxes can be edited only while their span is on.
            marker->setEnabled(span.on);
        }
        // Stored indexes are zero-based, so each is shown plus one.
        showNumber(begin, span.begin + 1);
        showNumber(end, span.end + 1);
    };
    showSpan(envelope.sustain(), sustain_, sustainBegin_, sustainEnd_);
    showSpan(envelope.loop(), loop_, loopBegin_, loopEnd_);
    {
        const QSignalBlocker quiet(pointValue_);
        pointValue_->setRange(envelope.minValue(), envelope.maxValue());
    }
    pointValue_->setToolTip(kind_ == EnvelopeKind::Volume    ? QStringLiteral("0 silent, 64 full")
                            : kind_ == EnvelopeKind::Panning ? QStringLiteral("-32 left, 32 right")
                                                             : QStringLiteral("Half semitones"));
    showPoint();
}

void EnvelopeEditor::showPoint() {
    const Envelope& envelope = shown();
    const int index = graph_->selectedPoint();
    const bool any = index >= 0 && index < envelope.count();
    // The tick box is disabled for the first point, index 0.
    pointTick_->setEnabled(any && index > 0);
    pointValue_->setEnabled(any);
    if (!any) {
        // An empty envelope shows no label; otherwise an en dash stands for no selection.
        pointLabel_->setText(envelope.count() == 0 ? QString() : QStringLiteral("Point \u2013"));
        return;
    }
    pointLabel_->setText(QStringLiteral("Point %1:").arg(index + 1));
    showNumber(pointTick_, envelope.point(index).tick);
    showNumber(pointValue_, envelope.point(index).value);
}

// ------------------------------------------------------------------- graph

EnvelopeGraph::EnvelopeGraph(QWidget* parent, Callbacks callbacks)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("envelopeGraph"));
    setFocusPolicy(Qt::StrongFocus);
    // Its arrows and Delete are its own, not the tracker's.
    setProperty("takesKeys", true);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(QStringLiteral("Drag a point to move it; click elsewhere to add one; right-click "
                              "or Delete removes the point"));
}

QSize EnvelopeGraph::sizeHint() const {
    return {480, 200};
}

QSize EnvelopeGraph::minimumSizeHint() const {
    return {240, 150};
}

void EnvelopeGraph::showEnvelope(const Envelope& envelope) {
    // Another kind has another value scale, so the old selection is dropped.
    const bool otherShape = envelope.kind() != envelope_.kind();
    envelope_ = envelope;
    if (selected_ >= envelope_.count() || otherShape) selected_ = -1;
    // The tick scale is not refitted during a drag, so the grid does not shift under the mouse;
    // the release refits it.
    if (dragging_ < 0) fitTicks();
    update();
}

void EnvelopeGraph::selectPoint(int index) {
    // An index out of range becomes -1. The selected callback fires even when the selection is
    // unchanged.
    selected_ = index >= 0 && index < envelope_.count() ? index : -1;
    update();
    if (callbacks_.selected) callbacks_.selected(selected_);
}

void EnvelopeGraph::fitTicks() {
    // For example, a last tick of 100 gives ceil(115)+1 = 116, rounded up to 128; a last tick of
    // 10 gives 13, which rounds to 16 and is then raised to the minimum of 64.
    const int wanted = static_cast<int>(std::ceil(envelope_.lastTick() * kTickRoom)) + 1;
    // Whole multiples of 16, so that the grid stays put while points move.
    visibleTicks_ = std::max(kMinimumTicks, (wanted + 15) / 16 * 16);
}

QRectF EnvelopeGraph::plotArea() const {
    const QFontMetrics metrics(font());
    // The left margin fits the widest axis label, "−16 st", plus 10 px.
    const double left = metrics.horizontalAdvance(QStringLiteral("\u221216 st")) + 10;
    // The bottom leaves one line of text for the tick numbers.
    return QRectF(left, 6, width() - left - 10, height() - metrics.height() - 12);
}

QRectF EnvelopeGraph::pointArea() const {
    // Points on the edges are drawn whole.
    constexpr double inset = kPointSize / 2 + 2;
    return plotArea().adjusted(inset, inset, -inset, -inset);
}

QPointF EnvelopeGraph::position(int tick, int value) const {
    const QRectF area = pointArea();
    const double span = envelope_.maxValue() - envelope_.minValue();
    // x grows with the tick across visibleTicks_; y puts maxValue at the top and minValue at the
    // bottom.
    return {area.left() + area.width() * tick / visibleTicks_,
            area.top() + area.height() * (envelope_.maxValue() - value) / span};
}

QPointF EnvelopeGraph::pointPosition(int index) const {
    const EnvelopePoint& point = envelope_.point(index);
    return position(point.tick, point.value);
}

int EnvelopeGraph::tickAt(double x) const {
    const QRectF area = pointArea();
    // The inverse of position's x, rounded and clamped to 0..kMaxTick, so a click left of the area
    // gives tick 0.
    return std::clamp(
        static_cast<int>(std::lround((x - area.left()) * visibleTicks_ / area.width())), 0,
        kMaxTick);
}

int EnvelopeGraph::valueAt(double y) const {
    const QRectF area = pointArea();
    const double span = envelope_.maxValue() - envelope_.minValue();
    // The inverse of position's y, rounded and then clamped into the envelope's value range.
    const auto value = static_cast<int>(
        std::lround(envelope_.maxValue() - (y - area.top()) * span / area.height()));
    return std::clamp(value, envelope_.minValue(), envelope_.maxValue());
}

int EnvelopeGraph::pointNear(QPointF at) const {
    int nearest = -1;
    // Starts at the squared grab radius, so only points within 7 px count. The <= lets a later
    // point at the same distance win, so of overlapping points the last is taken.
    double best = kGrabRadius * kGrabRadius;
    for (int i = 0; i < envelope_.count(); ++i) {
        const QPointF d = pointPosition(i) - at;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

void EnvelopeGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool live = isEnabled() && envelope_.on();
    const QRectF area = plotArea();
    const QColor text =
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // Grid lines a little apart from the ground, in light and dark palettes.
    const QColor base = colours.color(QPalette::Base);
    const QColor ink = colours.color(QPalette::Text);
    const QColor grid = QColor::fromRgbF(base.redF() * 0.82f + ink.redF() * 0.18f,
                                         base.greenF() * 0.82f + ink.greenF() * 0.18f,
                                         base.blueF() * 0.82f + ink.blueF() * 0.18f);
    QColor accent = colours.color(QPalette::Highlight);
    // With the envelope off, or the widget disabled, the curve and the points are drawn in the
    // disabled text colour.
    if (!live) accent = colours.color(QPalette::Disabled, QPalette::Text);

    painter.fillRect(area, colours.color(QPalette::Base));

    // Tick lines with their numbers, far enough apart to read.
    const double perTick = pointArea().width() / visibleTicks_;
    int step = 1;
    // Doubles the step until tick lines lie at least kGridSpacing px apart; at 2 px per tick the
    // step becomes 32, which is 64 px.
    while (step * perTick < kGridSpacing)
        step *= 2;
    const QFontMetrics metrics(font());
    painter.setFont(font());
    for (int tick = 0; tick <= visibleTicks_; tick += step) {
        const double x = position(tick, 0).x();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(text);
        const QString label = QString::number(tick);
        const double width = metrics.horizontalAdvance(label);
        // Labels are clamped inside the plot's width, so the first and last numbers are not cut
        // off.
        painter.drawText(QPointF(std::clamp(x - width / 2, area.left(), area.right() - width),
                                 area.bottom() + metrics.ascent() + 4),
                         label);
    }
    // A guide across the middle (half volume; the track's pan; no shift),
    // and the axis' ends.
    painter.setPen(QPen(grid, 1, Qt::DashLine));
    // The guide sits at the integer mean of the value bounds.
    const double middle = position(0, (envelope_.maxValue() + envelope_.minValue()) / 2).y();
    painter.drawLine(QPointF(area.left(), middle), QPointF(area.right(), middle));
    const auto [topLabel, bottomLabel] = axisLabels(envelope_.kind());
    painter.setPen(text);
    painter.drawText(QRectF(0, area.top() - 2, area.left() - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignTop, topLabel);
    painter.drawText(
        QRectF(0, area.bottom() - metrics.height() + 2, area.left() - 6, metrics.height()),
        Qt::AlignRight | Qt::AlignBottom, bottomLabel);

    const int count = envelope_.count();
    if (count > 0) {
        // The loop as a band, the sustain as lines: where the envelope
        // repeats and where a held note waits.
        const auto tickX = [&](int index) { return pointPosition(index).x(); };
        if (const EnvelopeSpan& loop = envelope_.loop(); loop.on) {
            QColor band = accent;
            band.setAlpha(45);
            // The band is at least 2 px wide, so a loop over a single point still shows.
            const QRectF region(
                QPointF(tickX(loop.begin), area.top()),
                QPointF(std::max(tickX(loop.end), tickX(loop.begin) + 2), area.bottom()));
            painter.fillRect(region, band);
            painter.setPen(text);
            painter.drawText(region.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("Loop"));
        }
        if (const EnvelopeSpan& sustain = envelope_.sustain(); sustain.on) {
            QPen pen(accent, 1.5, Qt::DashLine);
            painter.setPen(pen);
            // Lines are drawn at both ends of the span; when begin equals end they fall on the
            // same x.
            for (const int index : {static_cast<int>(sustain.begin), static_cast<int>(sustain.end)})
                painter.drawLine(QPointF(tickX(index), area.top()),
                                 QPointF(tickX(index), area.bottom()));
            painter.setPen(text);
            const double x = tickX(sustain.end);
            painter.drawText(QPointF(x + 4, area.bottom() - 4), QStringLiteral("Sustain"));
        }

        // The envelope, held flat after its last point.
        QPainterPath path(pointPosition(0));
        // The path starts at the plot's left edge at the first point's value, so the envelope
        // reads as flat before its first point.
        path.moveTo(QPointF(area.left(), pointPosition(0).y()));
        path.lineTo(pointPosition(0));
        for (int i = 1; i < count; ++i)
            path.lineTo(pointPosition(i));
        painter.setPen(QPen(accent, 2));
        painter.drawPath(path);
        painter.setPen(QPen(accent, 1, Qt::DotLine));
        // A dotted line runs from the last point to the right edge, since the envelope holds its
        // last value.
        painter.drawLine(pointPosition(count - 1),
                         QPointF(area.right(), pointPosition(count - 1).y()));

        for (int i = 0; i < count; ++i) {
            const QRectF square(pointPosition(i) - QPointF(kPointSize / 2, kPointSize / 2),
                                QSizeF(kPointSize, kPointSize));
            // The selected point is filled with the accent colour, the others with the ground
            // colour.
            const bool chosen = i == selected_;
            painter.setPen(QPen(chosen ? colours.color(QPalette::Text) : accent, 1.5));
            painter.setBrush(chosen ? accent : colours.color(QPalette::Base));
            painter.drawRect(square);
        }
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(text);
        painter.drawText(area, Qt::AlignCenter,
                         isEnabled() ? QStringLiteral("No points: switch the envelope on, or "
                                                      "click to add one")
                                     : QStringLiteral("No envelope"));
    }
    if (count > 0 && !envelope_.on()) {
        painter.setPen(text);
        painter.drawText(area.adjusted(0, 2, -6, 0), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Off"));
    }
    // The frame takes the highlight colour while the graph has keyboard focus.
    painter.setPen(QPen(hasFocus() ? colours.color(QPalette::Highlight) : grid, 1));
    painter.drawRect(area);
}

void EnvelopeGraph::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const int near = pointNear(at);
    if (event->button() == Qt::RightButton) {
        if (near >= 0 && callbacks_.remove) {
            callbacks_.remove(near);
            // selectPoint turns an index past the end, or -1 from an empty envelope, into no
            // selection.
            selectPoint(std::min(near, envelope_.count() - 1));
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (near >= 0) {
        selectPoint(near);
        dragging_ = near;
        // Each press starts a new gesture number, so the coming drag merges apart from earlier
        // edits.
        ++gesture_;
        return;
    }
    // Clicks outside the plot add nothing.
    if (!plotArea().contains(at) || !callbacks_.add) return;
    const int added = callbacks_.add(tickAt(at.x()), valueAt(at.y()));
    // -1 means the point was not added, so there is nothing to select or drag.
    if (added < 0) return;
    selectPoint(added);
    dragging_ = added;
    ++gesture_;
}

void EnvelopeGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (dragging_ < 0) {
        // Without a drag only the cursor changes: move arrows over a point, a cross elsewhere.
        setCursor(pointNear(at) >= 0 ? Qt::SizeAllCursor : Qt::CrossCursor);
        return;
    }
    const int tick = tickAt(at.x());
    const int value = valueAt(at.y());
    // Drawn at once; the edit's own refresh then shows the stored point.
    moveEnvelopePoint(envelope_, dragging_, tick, value);
    update();
    // The local copy has already moved; gesture_ stays the same for the whole drag.
    if (callbacks_.move) callbacks_.move(dragging_, tick, value, gesture_);
    // Reports the selection, so the point fields follow the drag.
    if (callbacks_.selected) callbacks_.selected(selected_);
}

void EnvelopeGraph::mouseReleaseEvent(QMouseEvent*) {
    if (dragging_ < 0) return;
    dragging_ = -1;
    ++gesture_; // arrows after a drag are a step of their own
    // Refitted now, because showEnvelope skipped the refit while the drag lasted.
    fitTicks();
    update();
}

void EnvelopeGraph::keyPressEvent(QKeyEvent* event) {
    const int count = envelope_.count();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (selected_ >= 0 && callbacks_.remove) {
            const int removed = selected_;
            callbacks_.remove(removed);
            selectPoint(std::min(removed, envelope_.count() - 1));
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // With no points, the arrow keys are passed on to QWidget.
        if (count == 0) break;
        const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
        const int direction = event->key() == Qt::Key_Left || event->key() == Qt::Key_Down ? -1 : 1;
        if (sideways && !shift) {
            // Left and Right choose the point; with Shift they move it.
            selectPoint(std::clamp(selected_ < 0 ? 0 : selected_ + direction, 0, count - 1));
            // A new gesture, so moves after a change of selection do not merge with earlier ones.
            ++gesture_;
            return;
        }
        // Up, Down and Shift+Left/Right need a selected point.
        if (selected_ < 0) break;
        const EnvelopePoint& point = envelope_.point(selected_);
        const int tick = point.tick + (sideways ? direction : 0);
        // Up and Down step the value by 1, or by 8 with Shift; Shift+Left/Right step the tick by
        // 1. No clamping happens here.
        const int value = point.value + (sideways ? 0 : direction * (shift ? 8 : 1));
        // Unlike a drag, this does not change the local copy, so the moved point shows once the
        // editor calls showEnvelope again.
        if (callbacks_.move) callbacks_.move(selected_, tick, value, gesture_);
        return;
    }
    default:
        break;
    }
    // Any other key goes to QWidget's handler, which ignores it so the parent receives it.
    QWidget::keyPressEvent(event);
}

void EnvelopeGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Repaints, because the plot and the point positions depend on the widget's size.
    update();
}

} // namespace sx::ui
