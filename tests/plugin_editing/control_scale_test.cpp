// A control port as a slider, spin box, list or check box.

#include "plugin_editing/control_scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sx::plugin_editing {
namespace {

using plugins::PortInfo;

// Builds a control port named "p" with the given range and default; the unit is empty unless
// given. Callers set flags such as logarithmic, integer, enumeration or toggled afterwards.
PortInfo port(float minimum, float maximum, float defaultValue, std::string unit = {}) {
    PortInfo p;
    p.symbol = "p";
    p.type = plugins::PortType::Control;
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    p.unit = std::move(unit);
    return p;
}

TEST(ControlScale, SliderStepsMapToValuesAcrossTheRangeAndBack) {
    PortInfo gain = port(-90, 24, 0, "dB");
    PortInfo cutoff = port(20, 20000, 1000, "Hz");
    cutoff.logarithmic = true;
    PortInfo voices = port(1, 8, 2);
    voices.integer = true;
    // The same round-trip rules are checked on a linear dB port, a logarithmic Hz port and an
    // integer port.
    for (const PortInfo& p : {gain, cutoff, voices}) {
        const ControlScale scale(p);
        EXPECT_EQ(scale.valueAt(0), p.minimum) << p.unit;
        EXPECT_EQ(scale.valueAt(scale.steps()), p.maximum) << p.unit;
        // Steps below 0 clamp to the minimum, and a value ten times the maximum clamps to the last
        // step.
        EXPECT_EQ(scale.valueAt(-5), p.minimum) << "steps past the ends stay at them";
        EXPECT_EQ(scale.stepOf(p.maximum * 10), scale.steps());
        // At every seventh step, stepOf must undo valueAt exactly.
        for (int step = 0; step <= scale.steps(); step += 7)
            EXPECT_EQ(scale.stepOf(scale.valueAt(step)), step) << p.unit << " step " << step;
    }
    // Logarithmic: the middle step is the geometric middle, 632 Hz, not 10 kHz.
    const ControlScale log(cutoff);
    EXPECT_EQ(log.numberText(1000), "1000.0 Hz");
    // The geometric middle is sqrt(20 × 20000) = sqrt(400000) ≈ 632.5.
    EXPECT_NEAR(log.valueAt(log.steps() / 2), std::sqrt(20.0f * 20000.0f), 0.5f);
    // 200 Hz lies a third of the way on the log scale: log(200 / 20) / log(20000 / 20) = 1 / 3.
    EXPECT_EQ(log.stepOf(200), log.steps() / 3);
    // An integer port has one step per value, and whole values only.
    const ControlScale whole(voices);
    // Values 1 to 8 give 8 - 1 = 7 steps, and step 3 is 1 + 3 = 4.
    EXPECT_EQ(whole.steps(), 7);
    EXPECT_EQ(whole.valueAt(3), 4.0f);
    EXPECT_EQ(whole.decimals(), 0);
    // On an integer port, 4.6 rounds to 5.
    EXPECT_EQ(whole.bounded(4.6f), 5.0f);
    // A linear port: its value in the middle of its range.
    const ControlScale linear(gain);
    // The linear middle is (-90 + 24) / 2 = -33.
    EXPECT_EQ(linear.valueAt(linear.steps() / 2), -33.0f);
}

TEST(ControlScale, ValuesAreWrittenWithTheirUnitOrLabel) {
    PortInfo gain = port(-90, 24, 0, "dB");
    gain.scalePoints = {{-6, "Half"}, {0, "Unity"}};
    const ControlScale slider(gain);
    EXPECT_EQ(slider.style(), ControlStyle::Slider);
    EXPECT_EQ(slider.text(-6), "-6.0 dB"); // a slider writes numbers
    // A slider shows numbers with one decimal, so -0.01 becomes "0.0 dB". pointOf still finds -6
    // as scale point 0.
    EXPECT_EQ(slider.text(-0.01f), "0.0 dB");
    EXPECT_EQ(slider.pointOf(-6), 0u);
    EXPECT_EQ(slider.arrowStep(), 1.0);

    PortInfo shape = port(0, 2, 0);
    shape.integer = shape.enumeration = true;
    shape.scalePoints = {{0, "Sine"}, {1, "Square"}, {2, "Saw"}};
    const ControlScale list(shape);
    EXPECT_EQ(list.style(), ControlStyle::Choice);
    EXPECT_EQ(list.text(2), "Saw");
    EXPECT_EQ(list.pointOf(1), 1u);
    // 1.5 matches no scale point, so there is no index.
    EXPECT_EQ(list.pointOf(1.5f), std::nullopt);

    PortInfo active = port(0, 1, 1);
    active.toggled = true;
    const ControlScale toggle(active);
    EXPECT_EQ(toggle.style(), ControlStyle::Toggle);
    EXPECT_EQ(toggle.text(toggle.onValue()), "On");
    EXPECT_EQ(toggle.text(ControlScale::offValue()), "Off");
}

TEST(ControlScale, PortsWithoutAUsableRangeGetOne) {
    const float none = PortInfo::kNone;
    struct Case {
        PortInfo port;
        float minimum, maximum;
        bool logarithmic;
    };
    PortInfo logFromZero = port(0, 100, 10);
    logFromZero.logarithmic = true; // no logarithm reaches 0: a linear slider
    // The fallback rules shown are these. With no range, the scale is 0..1. With only a default of
    // 5, it is 0..5. With only a maximum, it is 0..maximum. With only a minimum of 2, it is 2..3.
    // With equal ends at 4, it is 4..5.
    const Case cases[] = {
        {port(none, none, none), 0, 1, false}, {port(none, none, 5), 0, 5, false},
        {port(none, 10, 3), 0, 10, false},     {port(2, none, none), 2, 3, false},
        {port(4, 4, 4), 4, 5, false},          {logFromZero, 0, 100, false},
    };
    for (const Case& c : cases) {
        const ControlScale scale(c.port);
        EXPECT_EQ(scale.minimum(), c.minimum);
        EXPECT_EQ(scale.maximum(), c.maximum);
        EXPECT_EQ(scale.logarithmic(), c.logarithmic);
        // valueAt must give a number, not NaN, even on these fallback ranges.
        EXPECT_FALSE(std::isnan(scale.valueAt(scale.steps() / 2)));
    }
}

} // namespace
} // namespace sx::plugin_editing
