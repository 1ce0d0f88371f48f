#include "midi/input/sysex_capture.h"

#include "edit/module_editor.h"
#include "model/midi_message.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {
constexpr std::uint8_t kSysexEnd = 0xF7;
}

void SysexCapture::start(bool autoTerminate) {
    const Module& module = editor_.module();
    const Song& song = module.currentSong();
    target_ = {module.currentSongIndex(), song.currentMidiMessage()};
    messageMade_ = findMessage(module, target_) != nullptr;
    autoTerminate_ = autoTerminate;
    captured_.clear();
    mergeKey_ = "capture " + std::to_string(++captures_);
    capturing_ = true;
}

void SysexCapture::systemExclusive(std::span<const std::uint8_t> bytes, std::uint32_t) {
    if (!capturing_) return;
    auto end = bytes.end();
    bool finished = false;
    if (autoTerminate_) {
        const auto terminator = std::find(bytes.begin(), bytes.end(), kSysexEnd);
        if (terminator != bytes.end()) {
            end = terminator + 1;
            finished = true;
        }
    }
    captured_.insert(captured_.end(), bytes.begin(), end);
    if (messageMade_) {
        editor_.perform(makeMessageReplace(editor_.module(), target_, captured_,
                                           "Capture MIDI Message", mergeKey_));
    } else {
        auto message = std::make_unique<MidiMessage>();
        message->assign(captured_);
        editor_.perform(makeMessageInsertion(editor_.module(), target_.song, target_.message,
                                             std::move(message), "Capture MIDI Message"));
        messageMade_ = true;
    }
    if (finished) {
        capturing_ = false;
        if (finished_) finished_();
    }
}

} // namespace sx
