// Reading blocks: the note events, the extra command pages and the command
// extension bytes, and the old three-byte events of version 0.

#include "files/module_conversions.h"
#include "files/module_format.h"
#include "files/module_reader_context.h"
#include "model/block.h"

namespace sx {

namespace {

// Each model cell costs its note cell and one command cell per page.
constexpr std::uint64_t kNoteCellBytes = sizeof(NoteCell);
// Together with the note cell size, this sets the memory estimate passed to charge before each
// block or page is allocated.
constexpr std::uint64_t kCommandCellBytes = sizeof(CommandCell);
// Longer names are cut to this many bytes, and only that many are charged.
constexpr std::uint32_t kMaxBlockNameBytes = 1024;

// Puts the file's single argument byte into whichever level byte the command uses. The other level
// byte is left for the extension bytes to fill.
void storeByteArgument(CommandCell& cell, std::uint8_t command, std::uint8_t argument) {
    cell.command = command;
    if (cmd::argumentInLevelLow(command))
        cell.levelLow = argument;
    else
        cell.levelHigh = argument;
}

// A block's shape in the file and the part of it the model keeps.
struct Shape {
    // Lines and tracks as stored in the file. These set the row count and stride when reading,
    // even where the model drops some.
    std::size_t fileLines;
    std::size_t fileTracks;
    // Lines and tracks the model keeps, limited by the block limits.
    int lines;
    int tracks;
};

void readExtraPages(ReadContext& c, Block& block, const Shape& shape, std::uint32_t tableOffset,
                    std::size_t& filePages) {
    // Page table layout: a 16-bit count of extra pages, a 16-bit field that is read over, then one
    // 32-bit offset per extra page.
    c.seekInside(tableOffset);
    const std::uint16_t extra = c.file.readU16();
    c.file.readU16();
    const std::vector<std::uint32_t> offsets = c.file.readU32Array(extra);
    // filePages counts the first page too, so the extension table is read with one offset for
    // every page in the file, kept or not. Example: if kMaxPages were 4, nine extra pages would
    // keep three, and filePages would be 10.
    filePages = std::size_t{extra} + 1;
    const int kept = std::min<int>(extra, Block::kMaxPages - 1);
    if (kept == 0) return;
    c.charge(static_cast<std::uint64_t>(shape.lines) * shape.tracks * kCommandCellBytes *
             static_cast<std::uint64_t>(kept));
    block.setPages(kept + 1);
    for (int page = 1; page <= kept; ++page) {
        c.seekInside(offsets[static_cast<std::size_t>(page - 1)]);
        // Command pages hold two bytes per track (command, argument) at the file's full track
        // stride. Lines and tracks past the model's are skipped.
        c.readRows(shape.fileLines, shape.fileTracks * 2,
                   [&](std::size_t line, const std::uint8_t* row) {
                       if (line >= static_cast<std::size_t>(shape.lines)) return;
                       CommandCell* cells = &block.command(static_cast<int>(line), 0, page);
                       for (int track = 0; track < shape.tracks; ++track)
                           storeByteArgument(cells[track], row[track * 2], row[track * 2 + 1]);
                   });
    }
}

void readExtensionBytes(ReadContext& c, Block& block, const Shape& shape, std::uint32_t tableOffset,
                        std::size_t filePages) {
    c.seekInside(tableOffset);
    // One offset per file page, the first page included; a zero offset means that page has no
    // extension bytes.
    const std::vector<std::uint32_t> offsets = c.file.readU32Array(filePages);
    // Only pages the block has get extension bytes; offsets for dropped pages are read but not
    // used.
    const int pages = std::min<int>(block.pages(), static_cast<int>(filePages));
    for (int page = 0; page < pages; ++page) {
        if (offsets[static_cast<std::size_t>(page)] == 0) continue;
        c.seekInside(offsets[static_cast<std::size_t>(page)]);
        c.readRows(shape.fileLines, shape.fileTracks,
                   [&](std::size_t line, const std::uint8_t* row) {
                       if (line >= static_cast<std::size_t>(shape.lines)) return;
                       for (int track = 0; track < shape.tracks; ++track) {
                           // This must run after the page's commands are stored, because which
                           // level byte it fills depends on the command already in the cell.
                           CommandCell& cell = block.command(static_cast<int>(line), track, page);
                           // The second level byte: level high where the event held level low.
                           if (cmd::argumentInLevelLow(cell.command))
                               cell.levelHigh = row[track];
                           else
                               cell.levelLow = row[track];
                       }
                   });
    }
}

} // namespace

std::unique_ptr<Block> readBlock(ReadContext& c, bool hexVolumes) {
    Shape shape{};
    // Header layout: a 16-bit track count, a 16-bit line count minus one, then the 32-bit offset
    // of the optional info record.
    shape.fileTracks = c.file.readU16();
    shape.fileLines = std::size_t{c.file.readU16()} + 1;
    const std::uint32_t infoOffset = c.file.readU32();
    if (shape.fileTracks > Block::kMaxTracks) c.warnings.add(srx::kWarnTooManyTracks);
    // Lines past the model's limit are read over and dropped like extra tracks.
    shape.lines = static_cast<int>(std::min<std::size_t>(shape.fileLines, Block::kMaxLines));
    // At least one track is allocated, so a block with zero tracks in the file becomes an empty
    // one-track block.
    shape.tracks = static_cast<int>(
        std::clamp<std::size_t>(shape.fileTracks, 1, static_cast<std::size_t>(Block::kMaxTracks)));
    // keptTracks can be zero, unlike shape.tracks, and it limits which file tracks are copied.
    const auto keptTracks =
        static_cast<int>(std::min<std::size_t>(shape.fileTracks, Block::kMaxTracks));
    // The size of the event rows goes to need before reading, and the model block's memory goes to
    // charge before allocating.
    c.need(shape.fileLines * shape.fileTracks * 4);
    c.charge(static_cast<std::uint64_t>(shape.lines) * shape.tracks *
             (kNoteCellBytes + kCommandCellBytes));
    auto block = std::make_unique<Block>(shape.lines, shape.tracks, 1);
    c.readRows(shape.fileLines, shape.fileTracks * 4,
               [&](std::size_t line, const std::uint8_t* row) {
                   if (line >= static_cast<std::size_t>(shape.lines)) return;
                   for (int track = 0; track < keptTracks; ++track) {
                       const std::uint8_t* event = row + track * 4;
                       NoteCell& note = block->note(static_cast<int>(line), track);
                       // Note values past note::LastValid are stored as 0.
                       note.note = event[0] <= note::LastValid ? event[0] : 0;
                       note.instrument = event[1];
                       storeByteArgument(block->command(static_cast<int>(line), track, 0), event[2],
                                         event[3]);
                   }
               });
    // From here on, shape.tracks is the number of tracks copied from the file, which can be zero.
    // The page and extension loops below copy only that many.
    shape.tracks = keptTracks;

    if (infoOffset != 0) {
        c.seekInside(infoOffset);
        // Info record fields: 1 is the name offset, 2 the name length, 3 the page table offset and
        // 4 the extension table offset; a zero offset means that part is absent.
        const FieldRecord info = c.file.readRecord(srx::kBlockInfo);
        const std::uint32_t nameOffset = info.u32(1);
        const std::uint32_t nameLength = info.u32(2);
        const std::uint32_t pageTable = info.u32(3);
        const std::uint32_t extensionTable = info.u32(4);
        if (nameOffset != 0) {
            c.charge(std::min<std::uint32_t>(nameLength, kMaxBlockNameBytes));
            block->setName(c.textAt(nameOffset, nameLength, kMaxBlockNameBytes));
        }
        // Without a page table this stays 1, so the extension table is read with a single offset.
        std::size_t filePages = 1;
        if (pageTable != 0) readExtraPages(c, *block, shape, pageTable, filePages);
        if (extensionTable != 0) readExtensionBytes(c, *block, shape, extensionTable, filePages);
    }
    // Runs only after every page and its extension bytes are stored, and gets the caller's
    // hexVolumes flag.
    fixBlockVolumes(*block, hexVolumes);
    return block;
}

std::unique_ptr<Block> readVersion0Block(ReadContext& c, bool hexVolumes) {
    // A version 0 header is an 8-bit track count and an 8-bit line count minus one, and this
    // reader applies no line limit of its own.
    const int tracks = c.file.readU8();
    const int lines = c.file.readU8() + 1;
    c.need(static_cast<std::uint64_t>(lines) * tracks * 3);
    c.charge(static_cast<std::uint64_t>(lines) * std::max(tracks, 1) *
             (kNoteCellBytes + kCommandCellBytes));
    auto block = std::make_unique<Block>(lines, std::max(tracks, 1), 1);
    const int kept = std::min(tracks, Block::kMaxTracks);
    if (tracks > Block::kMaxTracks) c.warnings.add(srx::kWarnTooManyTracks);
    c.readRows(static_cast<std::size_t>(lines), static_cast<std::size_t>(tracks) * 3,
               [&](std::size_t line, const std::uint8_t* row) {
                   for (int track = 0; track < kept; ++track) {
                       const std::uint8_t* event = row + track * 3;
                       NoteCell& note = block->note(static_cast<int>(line), track);
                       // Layout of a three-byte event. The low six bits of byte 0 are the note.
                       // Its two top bits give instrument bits 32 and 16, and the high nibble of
                       // byte 1 gives the instrument's low four bits. Example: bytes 0x85, 0x3A,
                       // 0x10 give note 5, instrument 19, command 0x0A and argument 0x10.
                       note.note = event[0] & 0x3F;
                       note.instrument = static_cast<std::uint8_t>(((event[0] & 0x40) ? 32 : 0) |
                                                                   ((event[0] & 0x80) ? 16 : 0) |
                                                                   (event[1] >> 4));
                       CommandCell& command = block->command(static_cast<int>(line), track, 0);
                       command.command = event[1] & 0x0F;
                       // Command 0 keeps its argument in level low, and every other command keeps
                       // it in level high.
                       if (command.command == 0)
                           command.levelLow = event[2];
                       else
                           command.levelHigh = event[2];
                   }
               });
    fixBlockVolumes(*block, hexVolumes);
    return block;
}

} // namespace sx
