// Writing blocks in version 3 of the format.

#include "files/module_format.h"
#include "files/module_writer_parts.h"
#include "model/block.h"
#include "model/command_numbers.h"

namespace sx {

namespace {

using namespace srx;

// Command 0x0C on an extra page keeps the old 0..64 volume scale.
std::uint8_t oldVolume(std::uint8_t v) {
    // Values below 128 are halved, rounding up, so 127 gives 64. 128 is kept as it is. From 129
    // up, the value is taken from 127 and halved, so 129 gives 1 and 255 gives 64.
    if (v < 128) return static_cast<std::uint8_t>((v + 1) / 2);
    if (v == 128) return 128;
    return static_cast<std::uint8_t>((v - 127) / 2);
}

// The byte that the extension table holds for a cell.
std::uint8_t secondLevelByte(const CommandCell& cell) {
    // For commands whose argument sits in levelLow, and for SetVolume, this returns levelHigh; for
    // every other command it returns levelLow. Together with eventArgument this stores both level
    // bytes of a cell.
    return cmd::argumentInLevelLow(cell.command) || cell.command == cmd::SetVolume ? cell.levelHigh
                                                                                   : cell.levelLow;
}

// This is the byte that goes in the event's argument slot. For SetVolume, the extension byte is
// levelHigh whichever byte this one returns.
std::uint8_t eventArgument(const CommandCell& cell) {
    return cmd::argumentInLevelLow(cell.command) ? cell.levelLow : cell.levelHigh;
}

} // namespace

// The block is laid out in this order: the name, then the extra pages and their table, then the
// extension pages and their table, then the info record, and last the header with the main events.
// The returned offset points at the header, not at the start of these bytes.
std::uint32_t writeBlock(FileWriter& w, const Block& block) {
    const int lines = block.lines(), tracks = block.tracks(), pages = block.pages();
    const std::size_t cells = static_cast<std::size_t>(lines) * static_cast<std::size_t>(tracks);
    std::vector<std::uint8_t> bytes;

    std::uint32_t nameAt = 0, nameLength = 0;
    // An empty name writes nothing, and nameAt and nameLength stay 0.
    if (!block.name().empty()) {
        nameAt = w.tell32();
        nameLength = w.text(block.name());
        w.pad();
    }

    std::uint32_t pageTable = 0;
    // Page 0 goes into the main events, so this section holds only pages 1 to pages-1. Each takes
    // two bytes per cell: the command and one argument byte.
    if (pages > 1) {
        std::vector<std::uint32_t> offsets;
        bytes.resize(cells * 2);
        for (int page = 1; page < pages; ++page) {
            const CommandCell* data = block.pageData(page);
            for (std::size_t i = 0; i < cells; ++i) {
                bytes[i * 2] = data[i].command;
                bytes[i * 2 + 1] = data[i].command == cmd::SetVolume ? oldVolume(data[i].levelHigh)
                                                                     : eventArgument(data[i]);
            }
            offsets.push_back(w.tell32());
            w.file.write(bytes);
        }
        pageTable = w.tell32();
        // The table holds the number of extra pages, a zero word, and then each page's offset in
        // page order.
        w.file.writeU16(static_cast<std::uint16_t>(pages - 1));
        w.file.writeU16(0);
        for (std::uint32_t offset : offsets)
            w.file.writeU32(offset);
    }

    bool extension = false;
    // The scan stops at the first nonzero extension byte. If every page's bytes are zero, no
    // extension table is written.
    for (int page = 0; page < pages && !extension; ++page) {
        const CommandCell* data = block.pageData(page);
        for (std::size_t i = 0; i < cells && !extension; ++i)
            extension = secondLevelByte(data[i]) != 0;
    }
    std::uint32_t extensionTable = 0;
    if (extension) {
        std::vector<std::uint32_t> offsets;
        // There is one byte per cell for every page, page 0 included, with padding after each
        // page.
        bytes.resize(cells);
        for (int page = 0; page < pages; ++page) {
            const CommandCell* data = block.pageData(page);
            for (std::size_t i = 0; i < cells; ++i)
                bytes[i] = secondLevelByte(data[i]);
            offsets.push_back(w.tell32());
            w.file.write(std::span(bytes.data(), cells));
            w.pad();
        }
        extensionTable = w.tell32();
        for (std::uint32_t offset : offsets)
            w.file.writeU32(offset);
    }

    std::uint32_t infoAt = 0;
    // The info record is written only when at least one of these offsets is set. Its other fields
    // stay 0, and infoAt stays 0 when it is left out.
    if (nameAt != 0 || pageTable != 0 || extensionTable != 0) {
        infoAt = w.tell32();
        FieldRecord info(std::vector<std::int64_t>(kBlockInfo.fieldCount(), 0));
        info.set(1, nameAt);
        info.set(2, nameLength);
        info.set(3, pageTable);
        info.set(4, extensionTable);
        w.file.writeRecord(kBlockInfo, info);
    }

    const std::uint32_t headerAt = w.tell32();
    w.file.writeU16(static_cast<std::uint16_t>(tracks));
    // The line count is stored minus one, so 64 lines are written as 63.
    w.file.writeU16(static_cast<std::uint16_t>(lines - 1));
    w.file.writeU32(infoAt);
    bytes.resize(cells * 4);
    const NoteCell* notes = block.noteData();
    const CommandCell* commands = block.pageData(0);
    // Each cell takes four bytes: note, instrument, and then page 0's command and argument.
    for (std::size_t i = 0; i < cells; ++i) {
        bytes[i * 4] = notes[i].note;
        bytes[i * 4 + 1] = notes[i].instrument;
        bytes[i * 4 + 2] = commands[i].command;
        bytes[i * 4 + 3] = eventArgument(commands[i]);
    }
    w.file.write(bytes);
    return headerAt;
}

} // namespace sx
