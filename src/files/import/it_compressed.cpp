/*
 * Decodes Impulse Tracker compressed sample data. readCompressed walks the file one block at a
 * time: it reads the block's u16 byte count, loads that many bytes, and hands them with the
 * block's slice of the output to decodeItBlock8 or decodeItBlock16. Each decoder builds a fresh
 * BitReader and sets its width and accumulator anew, so nothing carries over from one block to the
 * next. Each value it reads is either a width-change code or a delta. A delta is added to a
 * wrapping accumulator, and the accumulator's value is stored as the next frame.
 */
#include "files/import/it_compressed.h"

#include "app/errors.h"
#include "files/import/import_support.h"
#include "files/module_file.h"

#include <algorithm>
#include <vector>

namespace sx {

namespace {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next n bits (n ≤ 24), first bit lowest.
    std::uint32_t read(int n) {
        // Whole bytes are added only while too few bits are held. After the last byte, count_ is
        // at most n + 7, which is 31 for n = 24, so the 64-bit buffer never overflows.
        while (count_ < n) {
            if (next_ >= bytes_.size()) throw SX_EOF{}; // the block claims more than it holds
            // Each new byte goes above the bits already held, so the oldest unread bit always sits
            // at bit 0.
            buffer_ |= std::uint64_t{bytes_[next_++]} << count_;
            count_ += 8;
        }
        const auto value = static_cast<std::uint32_t>(buffer_ & ((1u << n) - 1));
        buffer_ >>= n;
        count_ -= n;
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
};

// The value's top bit becomes bit 31, and an arithmetic shift brings it back down. For example,
// value 0x1F at width 5 shifts left by 27 to 0xF8000000 and back right to -1.
std::int32_t signExtend(std::uint32_t value, int width) {
    const int shift = 32 - width;
    return static_cast<std::int32_t>(value << shift) >> shift;
}

// A width change to c + 1, skipping the width in force.
int changedWidth(std::uint32_t c, int width) {
    // For example, at width 4, c = 2 gives width 3, and c = 3 gives 4, which is the current width,
    // so it becomes 5.
    const int next = static_cast<int>(c) + 1;
    return next >= width ? next + 1 : next;
}

template <typename Value, typename DecodeBlock>
void readCompressed(ModuleFile& file, std::span<Value> out, std::uint32_t blockFrames,
                    DecodeBlock decode) {
    std::vector<std::uint8_t> packed;
    std::size_t done = 0;
    while (done < out.size()) {
        // The last block takes only the frames that are left. For example, 40000 8-bit frames come
        // from one block of 32768 and one of 7232.
        const std::size_t frames = std::min<std::size_t>(blockFrames, out.size() - done);
        const std::uint16_t size = file.readU16LE();
        packed = readRegion(file, size);
        // Each call decodes only this block's bytes into its own subspan, so a short block throws
        // inside decode rather than reading into the next block.
        decode(packed, out.subspan(done, frames));
        done += frames;
    }
}

} // namespace

void decodeItBlock8(std::span<const std::uint8_t> packed, std::span<std::int8_t> out) {
    BitReader bits(packed);
    // The block starts at the widest width, 9, where every value is a plain 8-bit delta unless bit
    // 8 is set.
    int width = 9;
    std::uint8_t accumulator = 0;
    std::size_t frame = 0;
    while (frame < out.size()) {
        const std::uint32_t value = bits.read(width);
        if (width < 7) {
            // At widths 1 to 6, the most negative value (8 at width 4) marks a change, and the new
            // width's code follows in 3 more bits.
            if (value == 1u << (width - 1)) {
                width = changedWidth(bits.read(3), width);
                continue;
            }
        } else if (width < 9) {
            // At widths 7 and 8, the eight values centred on the top of the positive range mark a
            // change. At width 8 these are 124..131, giving codes 0..7.
            const std::uint32_t border = (1u << (width - 1)) - 4;
            if (value >= border && value <= border + 7) {
                width = changedWidth(value - border, width);
                continue;
            }
        } else {
            if (value & 0x100) {
                width = changedWidth(value & 0xFF, width);
                // Codes 0..7 give widths 1..9 except the current one. A code that changedWidth
                // lifts to 10 or more has no valid width.
                if (width > 9) throwTrackerCorrupted();
                continue;
            }
            // The 8-bit value wraps in the uint8 accumulator, so 0xFF acts as a delta of -1 with
            // no sign extension.
            accumulator = static_cast<std::uint8_t>(accumulator + value);
            out[frame++] = static_cast<std::int8_t>(accumulator);
            continue;
        }
        // At widths below 9, deltas are signed in the read width and are sign-extended before
        // being added.
        accumulator = static_cast<std::uint8_t>(accumulator + signExtend(value, width));
        out[frame++] = static_cast<std::int8_t>(accumulator);
    }
}

void decodeItBlock16(std::span<const std::uint8_t> packed, std::span<std::int16_t> out) {
    BitReader bits(packed);
    int width = 17;
    std::uint16_t accumulator = 0;
    std::size_t frame = 0;
    // The 16-bit decoder follows the same scheme as the 8-bit one, with a 4-bit code after the
    // low-width marker, sixteen border values at middle widths, and 17 as the widest width.
    while (frame < out.size()) {
        const std::uint32_t value = bits.read(width);
        if (width < 7) {
            if (value == 1u << (width - 1)) {
                width = changedWidth(bits.read(4), width);
                continue;
            }
        } else if (width < 17) {
            // For example, at width 16 the border is 32760, so values 32760..32775 are change
            // codes 0..15.
            const std::uint32_t border = (1u << (width - 1)) - 8;
            if (value >= border && value <= border + 15) {
                width = changedWidth(value - border, width);
                continue;
            }
        } else {
            if (value & 0x10000) {
                // At width 17, bit 16 marks a change, and the low byte plus one is the new width.
                // For example, 0x1000F selects width 16.
                width = static_cast<int>(value & 0xFF) + 1;
                if (width > 17) throwTrackerCorrupted();
                continue;
            }
            accumulator = static_cast<std::uint16_t>(accumulator + value);
            out[frame++] = static_cast<std::int16_t>(accumulator);
            continue;
        }
        accumulator = static_cast<std::uint16_t>(accumulator + signExtend(value, width));
        out[frame++] = static_cast<std::int16_t>(accumulator);
    }
}

void readItCompressed8(ModuleFile& file, std::span<std::int8_t> out) {
    readCompressed(file, out, kItBlockFrames8, decodeItBlock8);
}

void readItCompressed16(ModuleFile& file, std::span<std::int16_t> out) {
    readCompressed(file, out, kItBlockFrames16, decodeItBlock16);
}

} // namespace sx
