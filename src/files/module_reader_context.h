#pragma once
// What the parts of the module reader share while one file is read: the
// file, the warnings, and the checks that keep a lying file from making us
// read outside it or allocate far more than it could hold.

#include "app/errors.h"
#include "app/warning_list.h"
#include "files/module_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sx {

class Block;
class Module;
class SampleData;
class SynthSound;

struct ReadContext {
    ReadContext(ModuleFile& f, WarningList& w, char v)
        : file(f), warnings(w), version(v), fileSize(f.size()),
          // A real file holds every block and sample once; the model needs a
          // few times the file's bytes at most. Far more means the tables
          // point at the same data again and again.
          budget(fileSize * 16 + 64ull * 1024 * 1024) {}

    ModuleFile& file;
    WarningList& warnings;
    char version;
    std::uint64_t fileSize;
    std::uint64_t budget;

    // The next `bytes` bytes must be in the file.
    void need(std::uint64_t bytes) const {
        if (bytes > file.remaining()) throw SX_EOF{};
    }
    // What one model object (a block, a sequence, a message, a song) costs
    // besides its contents, and what one step through a table costs: tables
    // that point at the same data again and again use the budget up too.
    static constexpr std::uint64_t kObjectCost = 256;
    static constexpr std::uint64_t kSongCost = 16 * 1024;
    static constexpr std::uint64_t kStepCost = 8;

    // Model memory (or work) that the file makes us spend.
    void charge(std::uint64_t bytes) {
        if (bytes > budget) throw SX_EOF{};
        budget -= bytes;
    }
    // Seeks to an offset that must lie inside the file.
    void seekInside(std::uint64_t offset) const {
        if (offset > fileSize) throw SX_EOF{};
        file.seek(offset);
    }
    // `length` bytes at `offset`, at most `limit` of them, cut at the first
    // zero byte, as model text.
    std::string textAt(std::uint32_t offset, std::uint32_t length, std::size_t limit) const;
    // A text field of the file (code page 1252, ended by a zero byte or by
    // the field's end) as model text.
    static std::string textOfField(std::span<const std::uint8_t> bytes);
    // Calls fn(row, bytes) for `rows` rows of `rowBytes` bytes each, read in
    // large chunks.
    template <typename Fn> void readRows(std::size_t rows, std::size_t rowBytes, Fn&& fn) {
        if (rows == 0 || rowBytes == 0) return;
        need(static_cast<std::uint64_t>(rows) * rowBytes);
        constexpr std::size_t kChunk = 256 * 1024;
        const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunk / rowBytes);
        std::vector<std::uint8_t> chunk(std::min(rows, rowsPerChunk) * rowBytes);
        for (std::size_t row = 0; row < rows;) {
            const std::size_t n = std::min(rowsPerChunk, rows - row);
            file.readExact(std::span(chunk.data(), n * rowBytes));
            for (std::size_t r = 0; r < n; ++r)
                fn(row + r, chunk.data() + r * rowBytes);
            row += n;
        }
    }
};

// Blocks (block_reader.cpp). The position is at the block's header.
std::unique_ptr<Block> readBlock(ReadContext& context, bool hexVolumes);
std::unique_ptr<Block> readVersion0Block(ReadContext& context, bool hexVolumes);

// Embedded instruments (instrument_reader.cpp). The position is at the
// instrument's header; the slot gets its sound data (or stays empty).
void readEmbeddedInstrument(ReadContext& context, Module& module, int slot);
// A synth or hybrid sound; the position is just after its InstrumentHeader,
// which starts at `start` (waveform offsets count from there). Standalone
// synthsound files share this layout.
std::unique_ptr<SynthSound> readSynthSound(ReadContext& context, std::uint64_t start, bool hybrid);

} // namespace sx
