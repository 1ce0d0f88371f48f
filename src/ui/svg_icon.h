#pragma once
// Icons drawn from SVG files compiled into the program: rendered at the size
// and device pixel ratio asked for (never a scaled bitmap), and, for the
// one-colour symbols of the toolbar, coloured from the palette so that they
// read on a light or a dark theme alike.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

namespace sx::ui {

// The colours of a symbol in each of an icon's modes.
struct IconInks {
    QColor normal;
    QColor disabled;
    QColor selected;
};

// A button's text colours: what a symbol on a tool button is drawn in.
IconInks buttonInks(const QPalette& palette);

// The SVG at `resource` with every drawn pixel in the ink of the mode asked
// for (its opacity kept).
QIcon tintedSvgIcon(const QString& resource, const IconInks& inks);

// The SVG at `resource` in its own colours.
QIcon svgIcon(const QString& resource);

} // namespace sx::ui
