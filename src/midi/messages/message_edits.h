#pragma once
// Edits of a song's stored MIDI messages, as operations of the edit layer
// (one undo step each): bytes overwritten, inserted or deleted in the hex
// dump, a message's whole content replaced (a captured system-exclusive
// dump), and a message put into a song's list (a loaded file).
//
// The bytes change under the audio lock and, while they change, under the
// message's guard, which the MIDI output holds while it copies a message
// to send it. New contents are built before the locks are taken; only an
// exchange happens under them.

#include "edit/edit_operation.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class MidiMessage;
class Module;

// A stored message: the song, and the message's index in its list.
struct MessageRef {
    std::size_t song = 0;
    std::size_t message = 0;
    bool operator==(const MessageRef&) const = default;
};

// A song holds at most this many messages (what a module file keeps, and
// what command 10 can name).
inline constexpr std::size_t kMaxSongMessages = 256;
inline constexpr std::string_view kSongMessagesFullText = "A song holds at most 256 MIDI messages.";
[[nodiscard]] bool songHasRoomForMessage(const Module& module, std::size_t song);

// The message a reference names, or null.
[[nodiscard]] MidiMessage* findMessage(const Module& module, MessageRef ref);

// Each factory returns null when there is nothing to do (no such message,
// no byte changes, a position outside the message).

// Overwrites bytes from `at`; bytes past the end are dropped. Overwrites
// with the same non-empty merge key that touch or overlap the previous one
// are one undo step (the digits typed in a row).
std::unique_ptr<EditOperation> makeMessageOverwrite(const Module& module, MessageRef ref,
                                                    std::uint32_t at,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::string mergeKey = {});
// Inserts bytes before `at` (at most the length: at the length appends).
// Content edits (inserts, deletes, replacements) with the same non-empty
// merge key are one undo step (the bytes typed in insert mode).
std::unique_ptr<EditOperation> makeMessageInsert(const Module& module, MessageRef ref,
                                                 std::uint32_t at,
                                                 std::span<const std::uint8_t> bytes,
                                                 std::string mergeKey = {});
// Deletes `count` bytes from `at`. Refused (null) when they pass the end,
// or when they are every byte: a message keeps one byte at least.
std::unique_ptr<EditOperation> makeMessageDelete(const Module& module, MessageRef ref,
                                                 std::uint32_t at, std::uint32_t count,
                                                 std::string mergeKey = {});
// Replaces every byte. Replacements with the same non-empty merge key are
// one undo step (a capture that grows as messages come in).
std::unique_ptr<EditOperation> makeMessageReplace(const Module& module, MessageRef ref,
                                                  std::vector<std::uint8_t> bytes, std::string name,
                                                  std::string mergeKey = {});
// Puts a message into song `song`'s list before `index` (appends past the
// end); it becomes the song's current message. Null when there is no such
// song, or when the song is full. With a merge key, later replacements of the new message's bytes
// under the same key belong to this step (a capture that grows: undo takes
// the whole message away).
std::unique_ptr<EditOperation> makeMessageInsertion(const Module& module, std::size_t song,
                                                    std::size_t index,
                                                    std::unique_ptr<MidiMessage> message,
                                                    std::string name, std::string mergeKey = {});
// Takes a message out of its song's list (undo puts it back where it was).
std::unique_ptr<EditOperation> makeMessageRemoval(const Module& module, MessageRef ref);
// Renames a message (cut to its 20 characters).
std::unique_ptr<EditOperation> makeMessageRename(const Module& module, MessageRef ref,
                                                 std::string_view name);

} // namespace sx
