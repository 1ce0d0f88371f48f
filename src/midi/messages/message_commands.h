#pragma once
// The MIDI message editor's commands without their windows: Load (with its
// question where the message goes), the name Save proposes, and the hex
// dump's layout.

#include <cstdint>
#include <string>
#include <string_view>

namespace sx {

class MidiMessage;
class ModuleEditor;

inline constexpr std::string_view kInsertMessageQuestion =
    "Insert MIDI message at current slot?\n(Clicking \"No\" will append after the last message.)";

// Load: reads the file (".sxmsg", or raw bytes) and puts the message into
// the current song, as one undo step "Load MIDI Message". When the song
// has messages, the question above decides: Yes inserts at the current
// message, No appends, Cancel drops it. The new message becomes current.
// Returns whether a message was added; file errors are thrown.
bool loadMessageIntoSong(ModuleEditor& editor, std::string_view path);

// The file name Save proposes: the message name and ".sxmsg"; empty for a
// message without a name.
[[nodiscard]] std::string proposedMessageFileName(const MidiMessage& message);

// The hex dump: rows of "%06lX:" and three character cells per byte
// ("%02lX" after a blank).
[[nodiscard]] std::uint32_t hexDumpBytesPerRow(std::uint32_t widthInCharacters);
[[nodiscard]] std::uint32_t hexDumpRows(std::uint32_t length, std::uint32_t bytesPerRow);
[[nodiscard]] std::string hexDumpRow(const MidiMessage& message, std::uint32_t row,
                                     std::uint32_t bytesPerRow);

} // namespace sx
