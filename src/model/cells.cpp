/*
 * Turns note values and cells into the tracker's fixed-width texts: special note values have their
 * own words, and pitches get a note name and an octave character.
 */
#include "model/cells.h"

#include <array>
#include <cstdio>

namespace sx {

std::string noteText(std::uint8_t value) {
    static constexpr std::array<const char*, 12> names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    static constexpr const char* octaves = "123456789AB";
    switch (value) {
    case note::Empty:
        return "---";
    case note::Off:
        return "STP";
    case note::Default:
        return "DEF";
    case note::Rate11k:
        return "11k";
    case note::Rate22k:
        return "22k";
    case note::Rate44k:
        return "44k";
    default:
        break;
    }
    // Values 133..255 fall here. Pitches map by value − 1: the name is the index mod 12 and the
    // octave the index / 12, so 1 gives "C-1", 13 "C-2" and 127 "F#B".
    if (value > note::LastValid) return "???";
    const int index = value - 1;
    std::string text = names[static_cast<std::size_t>(index % 12)];
    text += octaves[index / 12];
    return text;
}

std::string noteText(const NoteCell& cell) {
    // An empty note with an instrument shows "-|-", so it stands apart from a fully empty cell.
    if (cell.note == note::Empty && cell.instrument != 0) return "-|-";
    return noteText(cell.note);
}

std::string cellText(const NoteCell& noteCell, const CommandCell& commandCell) {
    char buffer[32];
    // %2X pads instruments below 16 with a blank: note 1, instrument 5, command 0x0C and argument
    // 0x4000 give "C-1  50C4000".
    std::snprintf(buffer, sizeof buffer, "%s %2X%02X%04X", noteText(noteCell).c_str(),
                  static_cast<unsigned>(noteCell.instrument),
                  static_cast<unsigned>(commandCell.command),
                  static_cast<unsigned>(commandCell.argument()));
    return buffer;
}

} // namespace sx
