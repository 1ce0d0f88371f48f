#pragma once
// The program's start-up in the order it must happen: the options from the
// desktop's colours, applied, read from the options file, applied again;
// the importers and the instrument pool. Shared by the program and tests.

class QPalette;

namespace sx::ui {

void prepareOptions(const QPalette& palette);
// Sets the seven colour options from the palette (0x00BBGGRR).
void setColoursFromPalette(const QPalette& palette);

} // namespace sx::ui
