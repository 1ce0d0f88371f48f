/*
 * Works out the wave pane's geometry from the control size alone, with no window. centredIn picks
 * the largest drawing height that fits and the widest whole-pixel columns and rows, then centres
 * the drawing. The query methods map mouse positions to bytes and values and back. deviceSpan maps
 * logical pixels to device pixels.
 */
#include "synth_editing/wave_pane_layout.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {
constexpr int kHeights[] = {256, 128, 64};
constexpr int kTopValue = 127;
} // namespace

int wavePaneHeight(int controlHeight) {
    // A control too low even for 64 rows still gets 64.
    for (const int height : kHeights)
        if (controlHeight >= height + 2 * kWavePaneFrame) return height;
    return kHeights[std::size(kHeights) - 1];
}

int waveValueAtRow(int row, int paneHeight) {
    // The divisor 1, 2 or 4 for heights 256, 128 or 64; e.g. row 10 at height 64 means 127 - 40 =
    // 87.
    const int scale = 256 / std::max(paneHeight, 1);
    return std::clamp(kTopValue - row * scale, -128, 127);
}

WavePaneLayout WavePaneLayout::centredIn(int controlWidth, int controlHeight) {
    WavePaneLayout layout;
    layout.height = wavePaneHeight(controlHeight);
    layout.columnWidth =
        std::max(kMinColumnWidth, (controlWidth - 2 * kWavePaneFrame) / kWavePaneColumns);
    layout.rowHeight = std::max(1, (controlHeight - 2 * kWavePaneFrame) / layout.height);
    // Centred, but never nearer the edge than the frame.
    layout.left = std::max(kWavePaneFrame, (controlWidth - layout.width()) / 2);
    layout.top = std::max(kWavePaneFrame, (controlHeight - layout.pixelHeight()) / 2);
    return layout;
}

int WavePaneLayout::valuesPerRow() const {
    return 256 / height;
}

int WavePaneLayout::byteAt(double x) const {
    // floor rather than truncation, so a point just left of the drawing gives -1, not 0.
    return static_cast<int>(std::floor((x - left) / columnWidth));
}

int WavePaneLayout::valueAt(double y) const {
    const int row = std::clamp(static_cast<int>(std::floor((y - top) / rowHeight)), 0, height - 1);
    return waveValueAtRow(row, height);
}

int WavePaneLayout::rowOf(int value) const {
    // e.g. at height 64, value 127 is on row 0 and -128 on row 63.
    return std::clamp((kTopValue - value) / valuesPerRow(), 0, height - 1);
}

DeviceSpan deviceSpan(int index, double ratio) {
    // Each edge is rounded on its own, so neighbours share it; at ratio 1.5, index 0 covers [0, 2)
    // and index 1 covers [2, 3).
    const auto edge = [ratio](int at) { return static_cast<int>(std::lround(at * ratio)); };
    return {edge(index), edge(index + 1)};
}

} // namespace sx
