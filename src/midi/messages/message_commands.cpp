/*
 * Carries out the MIDI message editor's commands without their windows: loading a message file
 * into the current song, the file name Save offers, and the layout of the hex dump. Load checks
 * for room before it reads the file, asks where the message goes only when the song already has
 * messages, and hands the insertion to the editor as one operation. The three dump functions share
 * one layout of a seven-cell offset column and three cells per byte, so a window's width sets the
 * bytes per row, and the row count and each row's text follow from that.
 */
#include "midi/messages/message_commands.h"

#include "midi/messages/message_edits.h"
#include "midi/messages/message_file.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/module_editor.h"
#include "model/midi_message.h"
#include "model/module.h"

#include <algorithm>
#include <cstdio>

namespace sx {

namespace {
constexpr std::uint32_t kOffsetCells = 7; // "%06lX:"
constexpr std::uint32_t kCellsPerByte = 3;
} // namespace

bool loadMessageIntoSong(ModuleEditor& editor, std::string_view path) {
    const Module& module = editor.module();
    // Checked before the file is read, so a full song refuses at once and throws instead of
    // returning false.
    if (!songHasRoomForMessage(module, module.currentSongIndex()))
        throw SX_Error_Misc(std::string(kSongMessagesFullText));
    auto message = loadMessageFile(path);
    const Song& song = module.currentSong();
    // The default is to append, at the index just past the last message.
    std::size_t at = song.midiMessages().count();
    if (!song.midiMessages().empty()) {
        const MessageResult answer =
            showMessage({std::string(kInsertMessageQuestion), std::string(kMessageTitle),
                         MessageIcon::Question, MessageButtons::YesNoCancel});
        // Yes inserts before the current message, No keeps the append index, and any other answer
        // (Cancel) returns false with nothing performed.
        if (answer == MessageResult::Yes)
            at = song.currentMidiMessage();
        else if (answer != MessageResult::No)
            return false;
    }
    editor.perform(makeMessageInsertion(module, module.currentSongIndex(), at, std::move(message),
                                        "Load MIDI Message"));
    return true;
}

std::string proposedMessageFileName(const MidiMessage& message) {
    if (message.name().empty()) return {};
    return message.name() + "." + std::string(kMessageFileExtension);
}

std::uint32_t hexDumpBytesPerRow(std::uint32_t widthInCharacters) {
    // At least one byte a row, however narrow the window.
    if (widthInCharacters <= kOffsetCells + kCellsPerByte) return 1;
    return (widthInCharacters - kOffsetCells) / kCellsPerByte;
}

std::uint32_t hexDumpRows(std::uint32_t length, std::uint32_t bytesPerRow) {
    // A width of zero counts as one byte a row, so the division never divides by zero. For
    // example, 25 bytes at 8 a row round up to 4 rows.
    bytesPerRow = std::max<std::uint32_t>(bytesPerRow, 1);
    return (length + bytesPerRow - 1) / bytesPerRow;
}

std::string hexDumpRow(const MidiMessage& message, std::uint32_t row, std::uint32_t bytesPerRow) {
    bytesPerRow = std::max<std::uint32_t>(bytesPerRow, 1);
    // Computed in 64 bits so that row times width cannot wrap before it is compared with the
    // length. A row at or past the end gives an empty string.
    const std::uint64_t from = std::uint64_t{row} * bytesPerRow;
    if (from >= message.length()) return {};
    char text[16];
    // The offset is below a 32-bit length, so it has at most eight hex digits; with the colon it
    // fits the 16-character buffer.
    std::snprintf(text, sizeof text, "%06lX:", static_cast<unsigned long>(from));
    std::string out = text;
    // The last row stops at the message's end. With 10 bytes at 8 a row, row 1 holds bytes 8 and
    // 9.
    const std::uint64_t to = std::min<std::uint64_t>(from + bytesPerRow, message.length());
    for (std::uint64_t at = from; at < to; ++at) {
        std::snprintf(text, sizeof text, " %02lX",
                      static_cast<unsigned long>(message.byte(static_cast<std::uint32_t>(at))));
        out += text;
    }
    return out;
}

} // namespace sx
