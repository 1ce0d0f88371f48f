#pragma once
// Keeps the quiet parts of controls readable on a dark palette: Fusion (the
// style Qt falls back on) draws the frame of check boxes and radio buttons
// a shade darker than the window, which on a dark window is as dark as the
// box itself, and a palette that sets no placeholder colour leaves the
// default's dark grey on a dark field.

class QApplication;

namespace sx::ui {

// Whether the palette's window is darker than its text.
[[nodiscard]] bool paletteIsDark();

// Sets a placeholder colour between the text and the field, and wraps the
// style so that check and radio boxes get a visible frame. Does nothing on
// a light palette; call it after the palette is set.
void keepControlsReadable(QApplication& application);

} // namespace sx::ui
