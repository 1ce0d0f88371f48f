#pragma once
// How scopes look, for the Scopes window and the track headers alike:
// colours from the palette, and traces drawn one column per device pixel
// without smoothing, so that they stay sharp at any scale.

#include "scopes/scope_trace.h"
#include "scopes/spectrum.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <span>
#include <vector>

class QPainter;
class QPalette;

namespace sx::ui {

struct ScopeColours {
    QColor ground;    // a scope's background
    QColor frame;     // its edge
    QColor grid;      // the zero line, the frequency marks
    QColor trace;     // the waveform and the spectrum's bars
    QColor text;      // labels, the spectrum's peak marks
    QColor offGround; // a switched-off track
    QColor offText;
    static ScopeColours of(const QPalette& palette);
};

// Mixes `percentOfB` percent of b into a.
[[nodiscard]] QColor blendColour(const QColor& a, const QColor& b, int percentOfB);

// Draws scopes: keeps its picture from one refresh to the next, so that
// only the trace drawn last is wiped (one per scope for that: the picture
// is the scope's).
class TracePainter {
public:
    // A whole scope in `area`: the ground, the zero line across its middle
    // and `samples` (1.0 = full scale, drawn at `gain` times) across it.
    // Drawn pixel by pixel in a picture of the area's device pixels, which
    // is then put in place: one column per device pixel, no smoothing.
    void paint(QPainter& painter, const QRect& area, std::span<const float> samples,
               const ScopeColours& colours, bool dimmed = false, float gain = 1.0f);

private:
    struct Drawn {
        int top = 0;
        int bottom = -1; // none
    };
    std::vector<scopes::ColumnSpan> columns_;
    std::vector<Drawn> drawn_; // the trace's rows in each column
    QImage image_;
    QRgb ground_ = 0;
    QRgb zero_ = 0;
};

// The spectrum's bands as bars from the bottom of `area` (kFloorDb) to its
// top (0 dB), their peak marks, and marks at 100 Hz, 1 kHz and 10 kHz on the
// axis given by `edges`.
void paintSpectrum(QPainter& painter, const QRect& area,
                   std::span<const scopes::SpectrumMeter::Band> bands,
                   std::span<const double> edges, const ScopeColours& colours);

} // namespace sx::ui
