/*
 * Sends a stored message at once: refuses an empty one, opens the port if needed, takes a sender
 * slot, then sends that slot.
 */
#include "midi/messages/message_send.h"

#include "midi/output/midi_output.h"
#include "model/midi_message.h"

namespace sx {

MessageSendResult sendStoredMessage(MidiOutput& output, std::uint32_t port, MidiMessage& message) {
    if (message.length() == 0) return MessageSendResult::Empty;
    if (!output.openPortForSending(port)) return MessageSendResult::PortClosed;
    const std::uint32_t slot = output.queueStoredMessage(port, message);
    if (slot == 0) return MessageSendResult::NoFreeSlot;
    output.sendSlot(slot);
    return MessageSendResult::Sent;
}

} // namespace sx
