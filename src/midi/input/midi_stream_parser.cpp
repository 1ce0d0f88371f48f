/*
 * Cuts bytes into messages with a small state machine: pending_ holds the message being built,
 * expected_ its length from the status, status_ the running status, and inSysex_ marks a dump that
 * keeps growing until F7 or another status byte. feed() calls the sink for each whole message, so
 * one delivery may give several messages or none, and a message may span deliveries.
 */
#include "midi/input/midi_stream_parser.h"

#include "platform/midi/midi_port.h"

namespace sx {

namespace {
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kFirstRealtime = 0xF8;
} // namespace

void MidiStreamParser::reset() {
    status_ = 0;
    expected_ = 0;
    pending_.clear();
    inSysex_ = false;
    sysexTooLong_ = false;
}

void MidiStreamParser::endSysex(const Sink& sink) {
    // A dump that went past kMaxSysexBytes is dropped whole; the state is cleared either way.
    if (!sysexTooLong_) sink(pending_);
    pending_.clear();
    inSysex_ = false;
    sysexTooLong_ = false;
}

void MidiStreamParser::feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
    for (const std::uint8_t byte : bytes) {
        // Real-time bytes are passed on before any state is looked at, so a message or dump in
        // progress goes on around them.
        if (byte >= kFirstRealtime) {
            const std::uint8_t alone[] = {byte};
            sink(alone);
            continue;
        }
        if (byte < 0x80) {
            if (inSysex_) {
                if (pending_.size() < kMaxSysexBytes)
                    pending_.push_back(byte);
                else
                    sysexTooLong_ = true;
                continue;
            }
            // A data byte after a finished message starts a new one under running status: e.g. 90
            // 3C 40 3C 00 gives 90 3C 40 and then 90 3C 00.
            if (pending_.empty()) {
                if (status_ == 0) continue; // nothing to continue
                pending_.push_back(status_);
                expected_ = platform::midi::messageLength(status_);
            }
            pending_.push_back(byte);
        } else {
            // A status byte ends a dump in progress, F7 with it.
            if (inSysex_) {
                if (byte == kSysexEnd) {
                    pending_.push_back(byte);
                    endSysex(sink);
                    continue;
                }
                endSysex(sink);
            }
            pending_.clear();
            if (byte == kSysexStart) {
                status_ = 0;
                inSysex_ = true;
                pending_.push_back(byte);
                continue;
            }
            if (byte == kSysexEnd) continue; // an end without a start
            // System common statuses (F1..F6) clear the running status, so data bytes after their
            // message are dropped.
            status_ = byte < 0xF0 ? byte : 0;
            expected_ = platform::midi::messageLength(byte);
            pending_.push_back(byte);
        }
        // Any message other than a dump is emitted as soon as it has the length its status calls
        // for.
        if (pending_.size() >= expected_) {
            sink(pending_);
            pending_.clear();
        }
    }
}

} // namespace sx
