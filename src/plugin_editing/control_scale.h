#pragma once
// How a plugin's control port is drawn and set: as a check box (a toggle),
// a list (an enumeration with its scale points' labels), or a slider with
// a spin box over the port's range, whole numbers for an integer port and
// a logarithmic slider for a logarithmic one. The slider has whole steps;
// this maps them to values and back, and writes values as the spin box and
// the list show them (with the unit, or the scale point's label).

#include "plugins/plugin_catalog.h"

#include "model/plugin_settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sx::plugin_editing {

enum class ControlStyle { Toggle, Choice, Slider };

class ControlScale {
public:
    // Slider steps of a port with a continuous value.
    static constexpr int kSliderSteps = 1000;

    explicit ControlScale(const plugins::PortInfo& port);

    [[nodiscard]] ControlStyle style() const { return style_; }
    // The range shown (a port that states none gets one around its
    // default), and whether the slider runs on a logarithmic scale.
    [[nodiscard]] float minimum() const { return minimum_; }
    [[nodiscard]] float maximum() const { return maximum_; }
    [[nodiscard]] bool logarithmic() const { return logarithmic_; }
    [[nodiscard]] bool whole() const { return whole_; }

    // The slider runs from step 0 to steps(); a value maps to the nearest
    // step, and each step to a value inside the range.
    [[nodiscard]] int steps() const { return steps_; }
    [[nodiscard]] int stepOf(float value) const;
    [[nodiscard]] float valueAt(int step) const;

    // What the spin box shows: its decimals and the step of its arrows
    // (a logarithmic port's arrows take steps that grow with the value).
    [[nodiscard]] int decimals() const { return decimals_; }
    [[nodiscard]] double arrowStep() const { return arrowStep_; }
    // The value as written: a scale point's label when it is one, else the
    // number with its unit ("-6.0 dB", "440 Hz", "3").
    [[nodiscard]] std::string text(float value) const;
    [[nodiscard]] std::string numberText(float value) const;

    // A toggle: its two values.
    [[nodiscard]] float onValue() const { return maximum_ > 0 ? maximum_ : 1.0f; }
    [[nodiscard]] static float offValue() { return 0.0f; }
    [[nodiscard]] static bool isOn(float value) { return value > 0; }

    // A list: the scale points' labels, the entry a value is (none when it
    // is no scale point) and each entry's value.
    [[nodiscard]] const std::vector<plugins::ScalePoint>& points() const { return points_; }
    [[nodiscard]] std::optional<std::size_t> pointOf(float value) const;

    // A value kept inside the range, whole where it must be.
    [[nodiscard]] float bounded(float value) const;

private:
    ControlStyle style_ = ControlStyle::Slider;
    float minimum_ = 0;
    float maximum_ = 1;
    bool logarithmic_ = false;
    bool whole_ = false;
    int steps_ = kSliderSteps;
    int decimals_ = 2;
    double arrowStep_ = 0.01;
    std::string unit_;
    std::vector<plugins::ScalePoint> points_;
};

// The value a plugin's settings give a control port: the one set, else
// the port's start value.
[[nodiscard]] float controlValue(const PluginSettings& settings, const plugins::PortInfo& port);

} // namespace sx::plugin_editing
