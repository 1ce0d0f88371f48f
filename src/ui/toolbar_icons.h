#pragma once
// The toolbar's icons, drawn in code from the palette so that they suit a
// light or dark theme and stay crisp at any device pixel ratio.

#include "shell/command_table.h"

#include <QIcon>
#include <QPalette>

namespace sx::ui {

QIcon toolbarIcon(CommandId id, const QPalette& palette);
// The program's icon (also installed as sonorix.svg).
QIcon programIcon();

} // namespace sx::ui
