#pragma once
// The sample editor toolbar's icons: one-colour SVG symbols like the main
// toolbar's, in the palette's button text colour (light or dark theme, drawn
// afresh at any device pixel ratio).

#include "sample_editing/sample_commands.h"

#include <QIcon>
#include <QPalette>

#include <span>

namespace sx::ui {

// The commands on the toolbar, in order (SampleCommand::Close marks a gap).
[[nodiscard]] std::span<const SampleCommand> sampleToolbar();
[[nodiscard]] QIcon sampleCommandIcon(SampleCommand id, const QPalette& palette);

} // namespace sx::ui
