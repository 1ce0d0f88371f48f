#pragma once
// Capture of system-exclusive dumps from MIDI input into a new message of
// the current song, through the edit layer. With "MIDI Message Editor:
// Auto-terminate Capture" set the capture ends at the first F7; otherwise
// every dump that comes in is added after the others until stop() (a
// device that sends its settings as several dumps). The first dump appends
// the new message after the song's others (so the numbers command 10 sends
// by stay as they are) and makes it current; later dumps grow it. The
// whole capture is one undo step, and a capture that received nothing
// leaves the song as it was. A capture ends by itself when the message
// would grow past what a message file holds (1 MiB).

#include "midi/input/midi_input.h"
#include "midi/messages/message_edits.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sx {

class ModuleEditor;

class SysexCapture final : public MidiInputListener {
public:
    explicit SysexCapture(ModuleEditor& editor) : editor_(editor) {}

    // Called when a capture has ended by itself (its dump ended, or the
    // message is full).
    void setFinished(std::function<void()> finished) { finished_ = std::move(finished); }

    // False (and no capture) when the song has no room for another message.
    bool start(bool autoTerminate);
    void stop() { capturing_ = false; }
    [[nodiscard]] bool capturing() const { return capturing_; }
    // What this capture has received so far.
    [[nodiscard]] const std::vector<std::uint8_t>& captured() const { return captured_; }
    // The name the captured message gets: "Capture" and its number in the
    // list (1-based), which fits the 20 characters of a message name.
    [[nodiscard]] static std::string messageName(std::size_t index);

    void systemExclusive(std::span<const std::uint8_t> bytes, std::uint32_t timeMs) override;

private:
    void finish();

    ModuleEditor& editor_;
    std::function<void()> finished_;
    bool capturing_ = false;
    bool autoTerminate_ = false;
    bool messageMade_ = false; // the message to fill exists
    MessageRef target_;
    std::vector<std::uint8_t> captured_;
    std::string mergeKey_;
    std::uint64_t captures_ = 0;
};

} // namespace sx
