#pragma once
// The pieces the module saver is built from: a writer with the format's
// small habits (padding, zero-terminated texts, tags, patched offsets), and
// the writers of blocks and of instruments' sound data.

#include "app/text.h"
#include "files/module_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class Block;
class Instrument;
class SampleData;
class SynthSound;

struct FileWriter {
    explicit FileWriter(ModuleFile& f) : file(f) {}
    ModuleFile& file;

    std::uint64_t tell() { return file.tell(); }
    // Offsets in the format are 32 bits wide.
    std::uint32_t tell32() { return static_cast<std::uint32_t>(file.tell()); }
    // One zero byte when the position is odd.
    void pad() {
        if (file.tell() & 1) file.writeU8(0);
    }
    void zeros(std::size_t count) {
        static const std::vector<std::uint8_t> kZeros(4096, 0);
        while (count > 0) {
            const std::size_t n = std::min(count, kZeros.size());
            file.write(std::span(kZeros.data(), n));
            count -= n;
        }
    }
    // Model text as the format stores it: code page 1252, one byte per
    // character.
    static std::string fileText(std::string_view s) { return textToCodePage1252(s); }
    // The text and its terminating zero; returns the bytes written.
    std::uint32_t text(std::string_view s) {
        const std::string bytes = fileText(s);
        file.writeText(bytes);
        file.writeU8(0);
        return static_cast<std::uint32_t>(bytes.size() + 1);
    }
    // The text cut or zero-padded to exactly `size` bytes.
    void fixedText(std::string_view s, std::size_t size) {
        const std::string bytes = fileText(s);
        const std::size_t n = std::min(bytes.size(), size);
        file.writeText(std::string_view(bytes).substr(0, n));
        zeros(size - n);
    }
    void tag(std::uint32_t tag, std::uint32_t value) {
        file.writeU32(tag);
        file.writeU32(value);
    }
    // Writes a u32 at an earlier position and comes back.
    void at(std::uint64_t position, std::uint32_t value) {
        const std::uint64_t here = file.tell();
        file.seek(position);
        file.writeU32(value);
        file.seek(here);
    }
};

// Writes a block (name, extra pages, extension bytes, BlockInfo, then its
// header and events); returns the header's offset.
std::uint32_t writeBlock(FileWriter& w, const Block& block);

// A sample instrument: header, packing fields, data (delta coded when
// `delta` and not packed). `packing` 0 or 1..3.
void writeSample(FileWriter& w, const SampleData& data, bool delta, int packing);
// A synth or hybrid instrument with its waveforms.
void writeSynth(FileWriter& w, const SynthSound& synth, const Instrument& instrument);

} // namespace sx
