#pragma once
// The toolbar's icons: the desktop's icon theme where it has the standard
// icon for a command, else our own symbol (data/icons), drawn in the
// palette's button text colour at any size and device pixel ratio.

#include "shell/command_table.h"

#include <QIcon>
#include <QPalette>

namespace sx::ui {

// Our symbols are drawn on this grid: shown at its size their lines fall on
// whole pixels.
constexpr int kToolbarIconSize = 24;

QIcon toolbarIcon(CommandId id, const QPalette& palette);
// The program's icon (also installed as sonorix.svg).
QIcon programIcon();

} // namespace sx::ui
