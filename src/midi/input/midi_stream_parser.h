#pragma once
// Cuts the bytes an input port receives into whole messages. Ports differ
// in what one delivery holds (a message, a piece of a system-exclusive
// dump, a message under running status); listeners want whole messages:
// - a message that starts with a data byte continues the last channel
//   status; system common messages end the running status;
// - real-time bytes (F8..FF) come out alone wherever they appear;
// - system-exclusive bytes are gathered from F0 to F7 across deliveries.
//   Any other status byte ends a dump early, and it comes out without its
//   F7; a dump longer than the limit is dropped whole;
// - data bytes with nothing to belong to are dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace sx {

class MidiStreamParser {
public:
    static constexpr std::size_t kMaxSysexBytes = std::size_t{1} << 20;
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    void feed(std::span<const std::uint8_t> bytes, const Sink& sink);
    void reset();

private:
    void endSysex(const Sink& sink);

    std::uint8_t status_ = 0; // running status
    std::size_t expected_ = 0;
    std::vector<std::uint8_t> pending_;
    bool inSysex_ = false;
    bool sysexTooLong_ = false;
};

} // namespace sx
