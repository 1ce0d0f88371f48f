#pragma once
// What the manual says about each player command, keyed by the code the
// command selector shows in brackets ("0C", "0FF1", "2000"). The names come
// from the selector's own table; a note with a name of its own is a command
// the selector does not offer (MIDI forms, old forms kept for imported
// songs). The generator stops the build when a selector row has no note
// here, or a note without a name matches no row.

#include <span>
#include <string_view>

namespace sx::manual {

struct CommandNote {
    std::string_view code;       // "0C", "0FF1", "31-3F"
    std::string_view name;       // empty: the selector's name
    std::string_view level;      // what level high (d1) and level low (d2) mean
    std::string_view firstTick;  // when the line is read; empty: nothing
    std::string_view laterTicks; // on every tick of the line; empty: nothing
    std::string_view example;    // a cell, then what it does
    std::string_view midi;       // on a track playing a MIDI instrument
    std::string_view summary;    // one line for the table of all commands
};

[[nodiscard]] std::span<const CommandNote> commandNotes();

// Lines of HTML before the command table (how to read a command cell).
[[nodiscard]] std::string_view commandIntroduction();
// Lines of HTML before the synthsound program tables.
[[nodiscard]] std::string_view programIntroduction();

} // namespace sx::manual
