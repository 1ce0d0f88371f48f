#pragma once
// Texts of the main window that follow from the module: the title, the
// instrument box's entries, the octave box's labels and the version.

#include <array>
#include <string>
#include <string_view>

namespace sx {

class Module;

// "major.minor" with three digits of minor ("0.001"), and the long form
// with the build numbers ("0.001 (0.1.0)").
std::string shortVersionText();
std::string longVersionText();

// "%s - Sonorix V%s": the current song's name, or "<no song loaded>".
std::string windowTitle(const Module* module);

// The file name Save As proposes for a module that has none: the current
// song's name made safe for a file name ("Untitled" for an unnamed song),
// with ".srx".
std::string proposedModuleFileName(std::string_view songName);

// "%02lX: " and the slot's name, "<unnamed>" when it has sound or a MIDI
// channel, else "<empty>".
std::string instrumentBoxText(const Module& module, int slot);

// "Oct: 12" ... "Oct: AB", one per keyboard octave 0..9.
inline constexpr std::array<std::string_view, 10> kOctaveLabels = {
    "Oct: 12", "Oct: 23", "Oct: 34", "Oct: 45", "Oct: 56",
    "Oct: 67", "Oct: 78", "Oct: 89", "Oct: 9A", "Oct: AB"};
// Only F1..F4 choose an octave; F5 moves to line 0.
inline constexpr std::string_view kOctaveToolTip = "Keyboard Octaves (F1-F4)";

} // namespace sx
