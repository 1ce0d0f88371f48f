#pragma once
// The program's start-up in the order it must happen: the options from the
// desktop's colours and the first run's gaps, applied, read from the
// options file, applied again; the importers and the instrument pool.
// Shared by the program and tests.

#include <QColor>

#include <array>
#include <filesystem>

class QPalette;

namespace sx::ui {

void prepareOptions(const QPalette& palette);

// The state folder's file of window places ($XDG_STATE_HOME/sonorix/
// window-places; empty when there is no state folder).
[[nodiscard]] std::filesystem::path keptPlacesFile();
// The last run's window places over the options file's rows (unless the
// options file is newer): once, after prepareOptions. From then on
// saveKeptPlaces writes them (when the main window goes, and with the
// settings); a run that never restored them (the gallery) keeps nothing.
void restoreKeptPlaces();
void saveKeptPlaces();

// The tracker's colours that follow a palette: the ground and the text for
// background and notes, and a hue of its own for each other field, as
// readable on a dark palette as on a light one.
struct TrackerColours {
    QColor background, note, instrument, command, level1, level2, selection;
};
[[nodiscard]] TrackerColours trackerColoursFor(const QPalette& palette);
// Sets the seven colour options from the palette (0x00BBGGRR).
void setColoursFromPalette(const QPalette& palette);

// The gaps (pixels) between instrument and command, command and level, and
// the level bytes, until an options file says otherwise.
inline constexpr std::array<int, 3> kFirstRunGaps = {6, 4, 0};

} // namespace sx::ui
