/*
 * Gathers incoming dumps into one song message through the editor. start() fixes the target slot
 * at the end of the song's message list. Each systemExclusive() appends the dump's bytes, then
 * inserts the message the first time or replaces its whole content later, all under one merge key
 * so the edits form one undo step. finish() ends a capture and tells the owner.
 */
#include "midi/input/sysex_capture.h"

#include "edit/module_editor.h"
#include "midi/messages/message_file.h"
#include "model/midi_message.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {
constexpr std::uint8_t kSysexEnd = 0xF7;
}

std::string SysexCapture::messageName(std::size_t index) {
    return "Capture " + std::to_string(index + 1);
}

bool SysexCapture::start(bool autoTerminate) {
    const Module& module = editor_.module();
    if (!songHasRoomForMessage(module, module.currentSongIndex())) return false;
    const Song& song = module.currentSong();
    // The target index is the current message count, so the new message lands after all the
    // others.
    target_ = {module.currentSongIndex(), song.midiMessages().count()};
    messageMade_ = false;
    autoTerminate_ = autoTerminate;
    captured_.clear();
    // A fresh key per capture keeps two captures from merging into one undo step.
    mergeKey_ = "capture " + std::to_string(++captures_);
    capturing_ = true;
    return true;
}

void SysexCapture::systemExclusive(std::span<const std::uint8_t> bytes, std::uint32_t) {
    if (!capturing_) return;
    auto end = bytes.end();
    bool finished = false;
    if (autoTerminate_) {
        // Only bytes up to and including the first F7 are kept; anything after it in the same dump
        // is dropped.
        const auto terminator = std::find(bytes.begin(), bytes.end(), kSysexEnd);
        if (terminator != bytes.end()) {
            end = terminator + 1;
            finished = true;
        }
    }
    // A dump that would take the message past the file limit ends the capture without adding any
    // of its bytes.
    if (captured_.size() + static_cast<std::size_t>(end - bytes.begin()) > kMaxMessageFileData) {
        finish();
        return;
    }
    captured_.insert(captured_.end(), bytes.begin(), end);
    // The message made may have been taken back meanwhile (undo): the
    // capture then starts a message again.
    if (messageMade_ && findMessage(editor_.module(), target_) == nullptr) {
        messageMade_ = false;
        if (const Song* song = editor_.module().song(target_.song))
            target_.message = song->midiMessages().count();
    }
    if (messageMade_) {
        editor_.perform(makeMessageReplace(editor_.module(), target_, captured_,
                                           "Capture MIDI Message", mergeKey_));
    } else {
        auto message = std::make_unique<MidiMessage>();
        message->assign(captured_);
        message->setName(messageName(target_.message));
        auto insertion =
            makeMessageInsertion(editor_.module(), target_.song, target_.message,
                                 std::move(message), "Capture MIDI Message", mergeKey_);
        if (!insertion) { // the song is full, or gone
            finish();
            return;
        }
        editor_.perform(std::move(insertion));
        messageMade_ = true;
    }
    // The last dump is stored before finish() runs, so the finished function sees the whole
    // message.
    if (finished) finish();
}

void SysexCapture::finish() {
    capturing_ = false;
    if (finished_) finished_();
}

} // namespace sx
