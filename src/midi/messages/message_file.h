#pragma once
// Stored MIDI message files (".sxmsg"): the magic "MDU0", then chunks of a
// 4-byte identifier, a big-endian u32 length and the data: "NAME" (20
// bytes, zero-padded; written only for a named message) and "DATA" (the
// message bytes). A file without the magic, or whose chunks do not fit in
// it, is taken as raw message bytes.

#include <cstdint>
#include <memory>
#include <string_view>

namespace sx {

class MidiMessage;
class ModuleFile;

inline constexpr std::string_view kMessageFileMagic = "MDU0";
inline constexpr std::string_view kMessageFileExtension = "sxmsg";
// The longest message a file may hold; longer "DATA" chunks are skipped,
// and longer raw files refused.
inline constexpr std::uint32_t kMaxMessageFileData = 1u << 20;
inline constexpr std::string_view kMessageFileTooLarge = "\"%s\" is too large for a MIDI message.";

// Reads a message from a file opened for reading (from its start).
[[nodiscard]] std::unique_ptr<MidiMessage> readMessageFile(ModuleFile& file);
[[nodiscard]] std::unique_ptr<MidiMessage> loadMessageFile(std::string_view path);
// Writes the message; `raw` writes its bytes alone, without magic or name.
void writeMessageFile(const MidiMessage& message, ModuleFile& file, bool raw);
void saveMessageFile(const MidiMessage& message, std::string_view path, bool raw);

} // namespace sx
