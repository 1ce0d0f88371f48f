/*
 * Builds a grid with one row per control port of a plugin and turns user input into changed
 * signals. build deletes the old rows' widgets and adds a Row for each port from
 * plugin->controls(). Each Row shows a check box, a list, or a slider with a spin box and an
 * optional marks menu, as its ControlScale picks. Every handler goes through report, which gives a
 * gesture number from a process-wide counter. showValues writes stored values back with signals
 * blocked. Each Row keeps a reference to its port inside the PluginInfo, so the rows must not
 * outlive that info.
 */
#include "ui/plugins/plugin_controls.h"

#include "plugin_editing/control_scale.h"
#include "ui/song/model_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <atomic>

namespace sx::ui {

namespace {

// Numbers start at 1, so 0 stays free to mean "no drag held" in Row::drag.
std::uint64_t newGesture() {
    // Shared by every panel: a merge key never meets one of another panel.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

QString text(const std::string& text) {
    return fromModelText(text);
}

} // namespace

// Rows live behind unique_ptr in rows_, so a Row keeps its address when the vector grows; the
// handlers capture &r and depend on that.
struct PluginControls::Row {
    Row(const plugins::PortInfo& p) : port(p), scale(p) {}
    const plugins::PortInfo& port;
    plugin_editing::ControlScale scale;
    std::vector<QWidget*> widgets; // every widget of the row, deleted with it
    QSlider* slider = nullptr;
    QDoubleSpinBox* number = nullptr;
    QCheckBox* toggle = nullptr;
    QComboBox* list = nullptr;
    std::uint64_t drag = 0; // the slider's gesture while it is held
};

PluginControls::PluginControls(QWidget* parent) : QWidget(parent) {
    grid_ = new QGridLayout(this);
    // Column 1, the slider or the wide control, takes the spare width.
    grid_->setColumnStretch(1, 1);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("noControls"));
    empty_->setWordWrap(true);
    // The notice spans all four columns at row 0, and control rows start at 1.
    grid_->addWidget(empty_, 0, 0, 1, 4);
    // With a null plugin and no rows, build's early return does not apply, so this sets the
    // stretch row and hides the notice.
    build(nullptr);
}

PluginControls::~PluginControls() = default;

int PluginControls::count() const {
    return static_cast<int>(rows_.size());
}

void PluginControls::build(const plugins::PluginInfo* plugin) {
    // Skips the rebuild for the same non-null plugin. A null plugin always passes, since null
    // leaves no rows, and that resets the panel.
    if (plugin == plugin_ && (plugin != nullptr || !rows_.empty())) return;
    // Only the rows' own widgets go. Deleting a sender drops its connections, so no handler is
    // left holding a deleted Row.
    for (const auto& row : rows_)
        for (QWidget* widget : row->widgets)
            delete widget;
    rows_.clear();
    plugin_ = plugin;
    const std::vector<const plugins::PortInfo*> ports =
        plugin != nullptr ? plugin->controls() : std::vector<const plugins::PortInfo*>{};
    int line = 1;
    for (const plugins::PortInfo* port : ports)
        addRow(*port, line++);
    // The rows at the top, however tall the panel.
    grid_->setRowStretch(stretchRow_, 0);
    stretchRow_ = line;
    grid_->setRowStretch(stretchRow_, 1);
    empty_->setText(plugin != nullptr ? QStringLiteral("This plugin has no controls to set.")
                                      : QString());
    // The notice shows only for a real plugin with no control ports.
    empty_->setVisible(plugin != nullptr && ports.empty());
}

void PluginControls::addRow(const plugins::PortInfo& port, int line) {
    // The widgets are connected before the Row moves into rows_ at the end; moving the unique_ptr
    // keeps r's address, so each &r stays valid.
    auto row = std::make_unique<Row>(port);
    Row& r = *row;
    const plugin_editing::ControlScale& scale = r.scale;
    auto* name = new QLabel(text(port.name) + QLatin1Char(':'), this);
    QString tip = text(port.symbol);
    // Only sliders get the range in the tooltip; a toggle's or list's tip is just the symbol.
    if (scale.style() == plugin_editing::ControlStyle::Slider)
        tip += QStringLiteral(": %1 to %2")
                   .arg(text(scale.numberText(scale.minimum())),
                        text(scale.numberText(scale.maximum())));
    name->setToolTip(tip);
    r.widgets.push_back(name);
    grid_->addWidget(name, line, 0);
    const QString symbol = text(port.symbol);

    switch (scale.style()) {
    case plugin_editing::ControlStyle::Toggle: {
        r.toggle = new QCheckBox(QStringLiteral("On"), this);
        r.toggle->setObjectName(symbol);
        // On sends the port's onValue and off sends the scale's fixed off value; a toggle never
        // counts as a drag.
        connect(r.toggle, &QCheckBox::toggled, this, [this, &r](bool on) {
            report(r, on ? r.scale.onValue() : plugin_editing::ControlScale::offValue(), false);
        });
        r.widgets.push_back(r.toggle);
        grid_->addWidget(r.toggle, line, 1, 1, 3);
        break;
    }
    case plugin_editing::ControlStyle::Choice: {
        r.list = new QComboBox(this);
        r.list->setObjectName(symbol);
        for (const plugins::ScalePoint& point : scale.points())
            r.list->addItem(text(point.label));
        // activated comes from the user's choices only; the bounds test drops an index past the
        // scale points.
        connect(r.list, &QComboBox::activated, this, [this, &r](int index) {
            if (index >= 0 && static_cast<std::size_t>(index) < r.scale.points().size())
                report(r, r.scale.points()[static_cast<std::size_t>(index)].value, false);
        });
        r.widgets.push_back(r.list);
        grid_->addWidget(r.list, line, 1, 1, 3, Qt::AlignLeft);
        break;
    }
    case plugin_editing::ControlStyle::Slider: {
        r.slider = new QSlider(Qt::Horizontal, this);
        r.slider->setObjectName(symbol + QStringLiteral("-slider"));
        // The slider moves in scale steps from 0 to steps(), and valueAt and stepOf convert both
        // ways, so the scale sets the spacing, logarithmic or not.
        r.slider->setRange(0, scale.steps());
        r.slider->setMinimumWidth(fontMetrics().averageCharWidth() * 24);
        // A page is a tenth of the steps and at least 1: 100 steps give 10, and 5 steps give 1.
        r.slider->setPageStep(std::max(1, scale.steps() / 10));
        r.number = new QDoubleSpinBox(this);
        r.number->setObjectName(symbol);
        r.number->setDecimals(scale.decimals());
        r.number->setRange(scale.minimum(), scale.maximum());
        r.number->setSingleStep(scale.arrowStep());
        if (scale.logarithmic()) r.number->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
        if (!port.unit.empty()) r.number->setSuffix(QLatin1Char(' ') + text(port.unit));
        // Without keyboard tracking, a typed value is reported once, when it is confirmed, not on
        // each keystroke.
        r.number->setKeyboardTracking(false);
        r.number->setAccelerated(true);
        r.number->setAlignment(Qt::AlignRight);
        // A press starts a new gesture and release clears it, so every valueChanged of one drag
        // shares one number.
        connect(r.slider, &QSlider::sliderPressed, this, [&r] { r.drag = newGesture(); });
        connect(r.slider, &QSlider::sliderReleased, this, [&r] { r.drag = 0; });
        // Each widget updates the other with the other's signals blocked, so one user change
        // reports once and does not bounce back.
        connect(r.slider, &QSlider::valueChanged, this, [this, &r](int step) {
            const float value = r.scale.valueAt(step);
            {
                const QSignalBlocker quiet(r.number);
                r.number->setValue(value);
            }
            // isSliderDown tells a drag from clicks and keys on the slider; those get a new
            // gesture each.
            report(r, value, r.slider->isSliderDown());
        });
        connect(r.number, &QDoubleSpinBox::valueChanged, this, [this, &r](double entered) {
            // A typed value is clamped by the scale before it moves the slider and is reported.
            const float value = r.scale.bounded(static_cast<float>(entered));
            {
                const QSignalBlocker quiet(r.slider);
                r.slider->setValue(r.scale.stepOf(value));
            }
            report(r, value, false);
        });
        r.widgets.push_back(r.slider);
        r.widgets.push_back(r.number);
        grid_->addWidget(r.slider, line, 1);
        grid_->addWidget(r.number, line, 2);
        if (!scale.points().empty()) {
            // The values the plugin marks, one click away.
            auto* marks = new QToolButton(this);
            marks->setObjectName(symbol + QStringLiteral("-marks"));
            marks->setArrowType(Qt::DownArrow);
            marks->setToolTip(QStringLiteral("Values the plugin marks"));
            marks->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(marks);
            for (const plugins::ScalePoint& point : scale.points()) {
                const QString label = text(point.label);
                const QString number = text(scale.numberText(point.value));
                QAction* action =
                    menu->addAction(label == number || number.startsWith(label + QLatin1Char(' '))
                                        ? number
                                        : QStringLiteral("%1 (%2)").arg(label, number));
                // The value is copied into the handler, so the action does not read the scale
                // points later.
                const float value = point.value;
                connect(action, &QAction::triggered, this, [this, &r, value] {
                    {
                        // Both widgets are set silently, so the one report below is the only
                        // change.
                        const QSignalBlocker quietSlider(r.slider);
                        const QSignalBlocker quietNumber(r.number);
                        r.slider->setValue(r.scale.stepOf(value));
                        r.number->setValue(value);
                    }
                    report(r, value, false);
                });
            }
            marks->setMenu(menu);
            r.widgets.push_back(marks);
            grid_->addWidget(marks, line, 3);
        }
        break;
    }
    }
    rows_.push_back(std::move(row));
}

void PluginControls::report(Row& row, float value, bool dragging) {
    // A drag report that comes before sliderPressed has set a number takes one here, and later
    // reports of that drag reuse it. A report outside a drag takes a new number each time.
    if (dragging && row.drag == 0) row.drag = newGesture();
    emit changed(row.port.symbol, value, dragging ? row.drag : newGesture());
}

// A push button with autoDefault becomes the default when it has focus and takes Enter; turning
// that off for every push button in the box leaves Enter to the focused field.
void keepOpenOnEnter(QDialogButtonBox& buttons) {
    for (QAbstractButton* button : buttons.buttons())
        if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
}

void PluginControls::showValues(const PluginSettings& settings) {
    for (const auto& row : rows_) {
        const float value = plugin_editing::controlValue(settings, row->port);
        if (row->toggle != nullptr) {
            showChecked(row->toggle, plugin_editing::ControlScale::isOn(value));
        } else if (row->list != nullptr) {
            const auto point = row->scale.pointOf(value);
            const QSignalBlocker quiet(row->list);
            // A value that matches no scale point leaves no current item, and the list then shows
            // this placeholder with the number.
            row->list->setPlaceholderText(text(row->scale.numberText(value)));
            row->list->setCurrentIndex(point ? static_cast<int>(*point) : -1);
        } else {
            const QSignalBlocker quietSlider(row->slider);
            const QSignalBlocker quietNumber(row->number);
            // The blockers keep stored values from coming back as changed signals, which would
            // start new edits.
            row->slider->setValue(row->scale.stepOf(value));
            row->number->setValue(value);
        }
    }
}

} // namespace sx::ui
