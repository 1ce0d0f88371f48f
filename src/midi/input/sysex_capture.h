#pragma once
// Capture of system-exclusive dumps from MIDI input into the current song's
// current message, through the edit layer. With "MIDI Message Editor:
// Auto-terminate Capture" set the capture ends at the first F7; otherwise
// every dump that comes in is added after the others until stop(). The
// message's content is replaced as dumps arrive, all in one undo step (a
// song without messages gets a new one at the first dump, one step more).

#include "midi/messages/message_edits.h"
#include "midi/input/midi_input.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sx {

class ModuleEditor;

class SysexCapture final : public MidiInputListener {
public:
    explicit SysexCapture(ModuleEditor& editor) : editor_(editor) {}

    // Called when an auto-terminated capture has ended by itself.
    void setFinished(std::function<void()> finished) { finished_ = std::move(finished); }

    void start(bool autoTerminate);
    void stop() { capturing_ = false; }
    [[nodiscard]] bool capturing() const { return capturing_; }
    // What this capture has received so far.
    [[nodiscard]] const std::vector<std::uint8_t>& captured() const { return captured_; }

    void systemExclusive(std::span<const std::uint8_t> bytes, std::uint32_t timeMs) override;

private:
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
