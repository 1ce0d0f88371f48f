#pragma once
// "sonorix --gallery DIR [FILE]": shows the main window and every window
// and dialog in turn and writes a PNG of each into DIR, named after its
// title as the program shows it ("Playback Settings.png"). Works on any
// Qt platform, offscreen included, at the scale the environment sets.

#include <QString>

class QWidget;

namespace sx::ui {

class MainWindow;

// The title as the window shows it: the modified mark "[*]" resolved.
QString shownTitle(const QWidget* window);

// A dark palette (Fusion style), to see the windows as a dark desktop theme
// would show them.
void useDarkPalette();

// Returns the number of pictures that could not be written.
int runGallery(MainWindow& window, const QString& directory);

} // namespace sx::ui
