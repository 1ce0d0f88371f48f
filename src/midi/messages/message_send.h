#pragma once
// The message editor's Send: a stored message goes out at once on the port
// of "MIDI Message Editor: Output Port", through the MIDI output's
// long-message sender (which copies the bytes under the message's guard).

#include <cstdint>
#include <string_view>

namespace sx {

class MidiMessage;
class MidiOutput;

enum class MessageSendResult {
    Sent,
    PortClosed, // MIDI is not active, or the port could not be opened
    NoFreeSlot, // every sender slot is taken
    Empty,      // the message has no bytes
};

inline constexpr std::string_view kMessagePortClosedText =
    "MIDI message not sent: the output port is not open.";
inline constexpr std::string_view kMessageNoSlotText =
    "MIDI message not sent: too many messages are waiting.";

MessageSendResult sendStoredMessage(MidiOutput& output, std::uint32_t port, MidiMessage& message);

} // namespace sx
