#pragma once
// The wave pane's arithmetic, without a window: how large the drawing is for
// the room the pane has, where it sits, which byte and value a mouse
// position means, on which row a value is drawn, and which device pixels a
// logical pixel covers, so that the pane draws crisply at any scale.
//
// The drawing has one column per byte (128) and 256, 128 or 64 rows; row y
// from the top means 127 - y, 127 - 2y or 127 - 4y. Columns and rows are
// whole pixels wide and high, as many as the room allows, so that the pane
// grows with the window: a column at least kMinColumnWidth pixels.

#include "synth_editing/waveform_ops.h"

namespace sx {

inline constexpr int kWavePaneColumns = kWaveformBytes;
// The drawing needs one pixel to spare above and below (the pane's frame).
inline constexpr int kWavePaneFrame = 1;
inline constexpr int kMinColumnWidth = 2;
// The smallest pane that shows every byte: its columns and the lowest rows.
inline constexpr int kMinWavePaneWidth = kWavePaneColumns * kMinColumnWidth + 2 * kWavePaneFrame;
inline constexpr int kMinWavePaneHeight = 64 + 2 * kWavePaneFrame;

// The largest drawing height (256, 128 or 64) that fits a control this
// high: 258, 130 and 66 pixels up.
[[nodiscard]] int wavePaneHeight(int controlHeight);
// The value a row of a drawing this high stands for.
[[nodiscard]] int waveValueAtRow(int row, int paneHeight);

struct WavePaneLayout {
    int left = kWavePaneFrame; // the drawing's place in the control (logical pixels)
    int top = kWavePaneFrame;
    int height = 256;                  // rows: 256, 128 or 64
    int columnWidth = kMinColumnWidth; // pixels a byte's column is wide
    int rowHeight = 1;                 // pixels a row is high

    // The drawing for a control of this size, as large as fits, centred.
    [[nodiscard]] static WavePaneLayout centredIn(int controlWidth, int controlHeight);

    [[nodiscard]] int valuesPerRow() const; // 1, 2 or 4
    [[nodiscard]] int width() const { return kWavePaneColumns * columnWidth; }
    [[nodiscard]] int pixelHeight() const { return height * rowHeight; }
    // The byte column under x (outside 0..127 beside the drawing).
    [[nodiscard]] int byteAt(double x) const;
    // The value a y position means, taken on the nearest row of the drawing.
    [[nodiscard]] int valueAt(double y) const;
    // The row a value is drawn on (-128..127 fit every height).
    [[nodiscard]] int rowOf(int value) const;
    // Where a byte's column and a row begin (logical pixels).
    [[nodiscard]] int xOf(int byte) const { return left + byte * columnWidth; }
    [[nodiscard]] int yOf(int row) const { return top + row * rowHeight; }
};

// The device pixels [begin, end) that logical pixel `index` covers at a
// device pixel ratio: neighbours meet without a gap or an overlap, and at a
// ratio of 1 or more none is empty.
struct DeviceSpan {
    int begin = 0;
    int end = 0;
    bool operator==(const DeviceSpan&) const = default;
};
[[nodiscard]] DeviceSpan deviceSpan(int index, double ratio);

} // namespace sx
