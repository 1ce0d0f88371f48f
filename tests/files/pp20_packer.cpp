#include "pp20_packer.h"

#include <algorithm>
#include <stdexcept>

namespace sx::test {

namespace {

// Bits in the order the unpacker reads them.
class BitSink {
public:
    void put(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;)
            bits_.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bits() const { return bits_; }

private:
    std::vector<std::uint8_t> bits_;
};

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0; // the source is this many bytes above the written byte
};

// The longest match that can be encoded for the bytes just below
// `produced` (the output grows downwards: bytes [produced, size) are there).
Match findMatch(std::span<const std::uint8_t> data, std::size_t produced,
                const PP20Widths& widths) {
    constexpr std::size_t kMaxLength = 1024; // keeps the search short; longer runs chain
    const auto fits = [](std::size_t offset, unsigned width) {
        return offset < (std::size_t{1} << width);
    };
    Match best;
    const unsigned widest = std::max({widths[0], widths[1], widths[2], widths[3], std::uint8_t{7}});
    const std::size_t limit = std::min(std::size_t{1} << widest, data.size() - produced);
    for (std::size_t distance = 1; distance <= limit; ++distance) {
        std::size_t length = 0;
        // A match never produces the first byte: streams end with literals,
        // as the Amiga packer's do (other unpackers insist on it).
        while (length < std::min(produced - 1, kMaxLength) &&
               data[produced - 1 - length] == data[produced - 1 - length + distance]) {
            ++length;
        }
        const std::size_t offset = distance - 1;
        if (length >= 5 && (fits(offset, 7) || fits(offset, widths[3]))) {
            // code 3 with a length extension
        } else {
            length = std::min<std::size_t>(length, 4);
            while (length >= 2 && !fits(offset, widths[length - 2]))
                --length;
        }
        if (length >= 2 && length > best.length) best = Match{length, distance};
    }
    return best;
}

void putLiterals(BitSink& sink, std::span<const std::uint8_t> data, std::size_t& produced,
                 std::size_t count) {
    sink.put(0, 1);
    std::size_t rest = count - 1;
    while (rest >= 3) {
        sink.put(3, 2);
        rest -= 3;
    }
    sink.put(static_cast<std::uint32_t>(rest), 2);
    for (std::size_t i = 0; i < count; ++i)
        sink.put(data[--produced], 8);
}

void putMatch(BitSink& sink, const Match& match, const PP20Widths& widths) {
    const std::uint32_t offset = static_cast<std::uint32_t>(match.distance - 1);
    if (match.length < 5) {
        const unsigned code = static_cast<unsigned>(match.length - 2);
        sink.put(code, 2);
        sink.put(offset, widths[code]);
        return;
    }
    sink.put(3, 2);
    const bool shortOffset = offset < 128;
    sink.put(shortOffset ? 0 : 1, 1);
    sink.put(offset, shortOffset ? 7 : widths[3]);
    std::size_t rest = match.length - 5;
    while (rest >= 7) {
        sink.put(7, 3);
        rest -= 7;
    }
    sink.put(static_cast<std::uint32_t>(rest), 3);
}

} // namespace

std::vector<std::uint8_t> packPP20(std::span<const std::uint8_t> data, PP20Widths widths) {
    if (data.size() >= (1u << 24)) throw std::invalid_argument("PP20 holds at most 16 MiB");
    BitSink sink;
    std::size_t produced = data.size();
    std::size_t literalsFrom = produced; // start of a pending literal run
    // The stream alternates: an optional literal run (bit 0), then a match;
    // a match with no literals before it starts with bit 1.
    while (produced > 0) {
        const Match match = findMatch(data, produced, widths);
        if (match.length < 2) {
            --produced;
            if (produced == 0) {
                std::size_t at = literalsFrom;
                putLiterals(sink, data, at, literalsFrom - produced);
            }
            continue;
        }
        if (literalsFrom != produced) {
            std::size_t at = literalsFrom;
            putLiterals(sink, data, at, literalsFrom - produced);
        } else {
            sink.put(1, 1);
        }
        putMatch(sink, match, widths);
        produced -= match.length;
        literalsFrom = produced;
    }

    return assemblePP20(sink.bits(), widths, static_cast<std::uint32_t>(data.size()));
}

std::vector<std::uint8_t> assemblePP20(const std::vector<std::uint8_t>& bits, PP20Widths widths,
                                       std::uint32_t statedLength) {
    // Pad at the end of the stream (read first, skipped by the trailer's
    // count) so that the stream fills whole 32-bit words.
    const std::size_t used = bits.size();
    const unsigned skip = static_cast<unsigned>((32 - used % 32) % 32);
    const std::size_t streamBytes = (used + skip) / 8;

    std::vector<std::uint8_t> file{'P', 'P', '2', '0', widths[0], widths[1], widths[2], widths[3]};
    std::vector<std::uint8_t> stream(streamBytes, 0);
    for (std::size_t i = 0; i < used; ++i) {
        const std::size_t bit = skip + i; // position in reading order
        stream[streamBytes - 1 - bit / 8] |= static_cast<std::uint8_t>(bits[i] << (bit % 8));
    }
    file.insert(file.end(), stream.begin(), stream.end());
    file.push_back(static_cast<std::uint8_t>(statedLength >> 16));
    file.push_back(static_cast<std::uint8_t>(statedLength >> 8));
    file.push_back(static_cast<std::uint8_t>(statedLength));
    file.push_back(static_cast<std::uint8_t>(skip));
    return file;
}

} // namespace sx::test
