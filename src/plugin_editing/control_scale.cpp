/*
 * Builds a ControlScale from a plugin port's description: a range, a widget style, whether values
 * are whole, a slider step count, and the spin box's decimals and arrow step. It then uses these
 * to convert between values, slider steps and display text. The constructor must settle minimum_
 * and maximum_ first, because every later field and every method reads them. bounded, stepOf and
 * valueAt all clamp into that range.
 */
#include "plugin_editing/control_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sx::plugin_editing {

namespace {

// An integer port with more values than this gets the continuous slider
// (its values still whole).
constexpr float kMaxWholeSteps = 10000;

// Digits after the point for values of this size (the span of a linear
// slider, ten times the lowest value of a logarithmic one): "-6.0 dB",
// "1000.0 Hz", "0.25".
int decimalsFor(float size) {
    if (size >= 10) return 1;
    if (size >= 1) return 2;
    return 3;
}

} // namespace

ControlScale::ControlScale(const plugins::PortInfo& port)
    : unit_(port.unit), points_(port.scalePoints) {
    const float start = port.startValue();
    // A port without a minimum gets the lowest of 0, its start value and one below its maximum:
    // maximum 10 and start 4 give minimum 0. Without a maximum it gets the highest of minimum + 1,
    // the start value and 1: minimum 0 and start 5 give 5.
    minimum_ = !std::isnan(port.minimum)
                   ? port.minimum
                   : std::min({0.0f, start, std::isnan(port.maximum) ? 0.0f : port.maximum - 1});
    maximum_ = !std::isnan(port.maximum) ? port.maximum : std::max({minimum_ + 1, start, 1.0f});
    // Keeps maximum_ above minimum_, which stepOf and valueAt divide by. A maximum at or below the
    // minimum becomes minimum + 1.
    if (!(maximum_ > minimum_)) maximum_ = minimum_ + 1;
    // A toggle wins over an enumeration, and an enumeration without scale points stays a slider.
    if (port.toggled)
        style_ = ControlStyle::Toggle;
    else if (port.enumeration && !points_.empty())
        style_ = ControlStyle::Choice;
    whole_ = port.integer || port.enumeration || port.toggled;
    // A logarithmic scale needs a positive minimum, because stepOf divides by it and takes
    // logarithms of the ratio.
    logarithmic_ = port.logarithmic && minimum_ > 0;
    const float span = maximum_ - minimum_;
    // Whole values with a span up to kMaxWholeSteps get one step per value and at least one, so a
    // range of 0..7 has 7 steps. Wider or logarithmic ranges keep kSliderSteps.
    if (whole_ && !logarithmic_ && span <= kMaxWholeSteps)
        steps_ = std::max(1, static_cast<int>(std::lround(span)));
    if (whole_) {
        decimals_ = 0;
        arrowStep_ = 1;
    } else if (logarithmic_) {
        // A minimum of 0.02 gives size 0.2, which means three decimals and an arrow step of 0.001.
        decimals_ = decimalsFor(minimum_ * 10);
        arrowStep_ = std::pow(10.0, -decimals_);
    } else {
        decimals_ = decimalsFor(span);
        // The arrow step is the power of ten at or below a hundredth of the span. A span of 24
        // gives 0.24, so floor(log10) is -1 and the step is 0.1, with one decimal.
        arrowStep_ = std::pow(10.0, std::floor(std::log10(span / 100.0)));
    }
}

float ControlScale::bounded(float value) const {
    if (std::isnan(value)) value = minimum_;
    value = std::clamp(value, minimum_, maximum_);
    return whole_ ? std::round(value) : value;
}

int ControlScale::stepOf(float value) const {
    value = std::clamp(value, minimum_, maximum_);
    // The fraction of the range that the value covers, measured in logarithms on a logarithmic
    // scale, is rounded to the nearest step.
    const double part = logarithmic_ ? std::log(value / minimum_) / std::log(maximum_ / minimum_)
                                     : (value - minimum_) / (maximum_ - minimum_);
    return std::clamp(static_cast<int>(std::lround(part * steps_)), 0, steps_);
}

float ControlScale::valueAt(int step) const {
    // This is the inverse of stepOf. Step 500 of 1000 on a logarithmic range of 20..20000 gives 20
    // * 1000^0.5 ≈ 632.5, which bounded then rounds if the port is whole.
    const double part = static_cast<double>(std::clamp(step, 0, steps_)) / steps_;
    const double value = logarithmic_
                             ? minimum_ * std::pow(static_cast<double>(maximum_) / minimum_, part)
                             : minimum_ + part * (static_cast<double>(maximum_) - minimum_);
    return bounded(static_cast<float>(value));
}

std::optional<std::size_t> ControlScale::pointOf(float value) const {
    for (std::size_t i = 0; i < points_.size(); ++i)
        if (std::fabs(points_[i].value - value) <=
            1e-5f * std::max(1.0f, std::fabs(points_[i].value)))
            return i;
    return std::nullopt;
}

std::string ControlScale::numberText(float value) const {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals_, static_cast<double>(value));
    std::string text = digits;
    // A negative value that rounds to zero, such as -0.001 printed with two decimals as "-0.00",
    // loses its sign.
    if (text.starts_with("-") && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1); // no "-0.0"
    if (!unit_.empty()) text += " " + unit_;
    return text;
}

std::string ControlScale::text(float value) const {
    switch (style_) {
    case ControlStyle::Toggle:
        return isOn(value) ? "On" : "Off";
    case ControlStyle::Choice:
        // A value that matches no scale point falls back to the number.
        if (const auto point = pointOf(value)) return points_[*point].label;
        return numberText(value);
    case ControlStyle::Slider:
        break;
    }
    return numberText(value);
}

float controlValue(const PluginSettings& settings, const plugins::PortInfo& port) {
    return settings.control(port.symbol).value_or(port.startValue());
}

} // namespace sx::plugin_editing
