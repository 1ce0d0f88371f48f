/*
 * Holds the twelve programmable keys and moves them to and from a chunked file. The file is four
 * magic bytes followed by chunks, each an eight-byte header (three letters, the key index, a
 * 32-bit length) and its body. A Key chunk holds one masked cell and drops any range; a Rng chunk
 * holds a rectangle of notes with commands on every page. Reading skips chunks it cannot use and
 * finds each next chunk from the declared length. Start-up reading falls back from the current
 * directory to the configuration folder.
 */
#include "tracker_editing/programmable_keys.h"

#include "app/errors.h"
#include "app/options/options.h"
#include "app/options/options_location.h"
#include "files/module_file.h"
#include "model/cells.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sx {

namespace {

constexpr std::array<char, 4> kMagic = {'S', 'X', 'K', '1'};
constexpr std::size_t kChunkHeader = 8;
constexpr std::uint32_t kKeyChunkLength = 8;
constexpr std::uint64_t kRangeHeader = 12;

constexpr std::string_view kNotKeysFile = "This file isn't a valid Programmable Key file.";
constexpr std::string_view kNewerFile =
    "This file has been apparently created with a\nnewer version of Sonorix.\nIt can't be loaded.";

// Note bytes above note::LastValid read as 0, and instrument bytes of 64 or more read as 0,
// matching the cap of 63 that writeMasked keeps.
std::uint8_t readNote(std::uint8_t value) {
    return value > note::LastValid ? 0 : value;
}

std::uint8_t readInstrument(std::uint8_t value) {
    return value >= 64 ? 0 : value;
}

// The bytes a range chunk needs: per cell 4 bytes of note and 4 per page.
std::uint64_t rangeBytes(std::uint64_t lines, std::uint64_t tracks, std::uint64_t pages) {
    // For 2 lines, 3 tracks and 2 pages: 6 cells, (2 * 6 + 6) * 4 + 12 = 84 bytes. The 64-bit
    // arithmetic keeps 32-bit sizes from wrapping before the comparison with the chunk length.
    const std::uint64_t cells = lines * tracks;
    return (pages * cells + cells) * 4 + kRangeHeader;
}

void readKeyChunk(ModuleFile& file, ProgrammableKey& key) {
    MaskedCell cell;
    // Eight bytes in all, the same count as kKeyChunkLength: note, instrument, an unused byte,
    // command, both levels and a 16-bit mask.
    cell.note.note = readNote(file.readU8());
    cell.note.instrument = readInstrument(file.readU8());
    (void)file.readU8();
    cell.command.command = file.readU8();
    cell.command.levelHigh = file.readU8();
    cell.command.levelLow = file.readU8();
    cell.mask = file.readU16();
    key.cell = cell;
    key.range.reset();
}

// False when the chunk's sizes do not fit its length: the chunk is skipped.
bool readRangeChunk(ModuleFile& file, std::uint32_t length, ProgrammableKey& key) {
    if (length < kRangeHeader) return false;
    const std::uint32_t lines = file.readU32();
    const std::uint32_t tracks = file.readU32();
    const std::uint32_t pages = file.readU32();
    // All sizes are checked before the Block is allocated, so a chunk whose counts need more bytes
    // than its length is skipped without reading its body.
    if (lines < 1 || lines > Block::kMaxLines || tracks < 1 || tracks > Block::kMaxTracks ||
        pages < 1 || pages > Block::kMaxPages || rangeBytes(lines, tracks, pages) > length)
        return false;
    Block range(static_cast<int>(lines), static_cast<int>(tracks), static_cast<int>(pages));
    for (int line = 0; line < range.lines(); ++line) {
        for (int track = 0; track < range.tracks(); ++track) {
            std::array<std::uint8_t, 4> bytes{};
            file.readExact(bytes);
            range.note(line, track) = NoteCell{readNote(bytes[0]), readInstrument(bytes[1])};
            for (int page = 0; page < range.pages(); ++page) {
                file.readExact(bytes);
                // The fourth byte of each stored command is not read back; it is always set to 0.
                range.command(line, track, page) = CommandCell{bytes[0], bytes[1], bytes[2], 0};
            }
        }
    }
    key.range = std::move(range);
    return true;
}

void writeChunkHeader(ModuleFile& file, std::string_view kind, int index, std::uint32_t length) {
    // The id is the first three characters of kind followed by the key index as one byte.
    const std::array<std::uint8_t, 4> id = {
        static_cast<std::uint8_t>(kind[0]), static_cast<std::uint8_t>(kind[1]),
        static_cast<std::uint8_t>(kind[2]), static_cast<std::uint8_t>(index)};
    file.write(id);
    file.writeU32(length);
}

} // namespace

ProgrammableKey& ProgrammableKeys::key(int index) {
    // Out-of-range indexes are clamped, so -1 reaches key 0 and 12 reaches key 11.
    return keys_[static_cast<std::size_t>(std::clamp(index, 0, kKeys - 1))];
}

const ProgrammableKey& ProgrammableKeys::key(int index) const {
    return keys_[static_cast<std::size_t>(std::clamp(index, 0, kKeys - 1))];
}

void ProgrammableKeys::setShown(int index) {
    shown_ = std::clamp(index, 0, kKeys - 1);
}

void ProgrammableKeys::clear(int index) {
    key(index) = ProgrammableKey{};
}

void ProgrammableKeys::clearAll() {
    keys_ = {};
}

void ProgrammableKeys::storeFromCursor(int index, const Block& block, int line, int track,
                                       int page) {
    // A cursor outside the block leaves the key unchanged.
    if (!block.contains(line, track)) return;
    ProgrammableKey& target = key(index);
    target.cell.note = block.note(line, track);
    // A page the block does not have falls back to page 0.
    target.cell.command = block.command(line, track, page >= 0 && page < block.pages() ? page : 0);
    target.cell.mask = 0;
    target.range.reset();
}

void ProgrammableKeys::storeSelection(int index, const Block& block, const Selection& selection,
                                      int page) {
    if (!selection.present || !block.contains(selection.firstLine, selection.firstTrack)) return;
    // The range has a single page, so it keeps the selection's notes and only the commands of the
    // viewed page; the key's cell is left as it was.
    Block range(selection.lines(), selection.tracks(), 1);
    copyRect(block, range,
             {selection.firstLine, selection.firstTrack, selection.lines(), selection.tracks(), 0,
              0, 0, page});
    key(index).range = std::move(range);
}

void ProgrammableKeys::storeRange(int index, const Block& range) {
    key(index).range = range;
}

void ProgrammableKeys::read(std::string_view path) {
    ModuleFile file;
    file.openRead(path);
    // An empty or cut-short file (ProgKeys.cfg left by a crash, say) is not
    // a keys file; the end of the file must never escape as anything else.
    std::array<std::uint8_t, 4> magic{};
    if (file.remaining() < magic.size()) throw SX_Error_File(kNotKeysFile);
    file.readExact(magic);
    // Only the first three magic bytes decide whether this is a keys file; a different fourth byte
    // means a newer format.
    if (std::memcmp(magic.data(), kMagic.data(), 3) != 0) throw SX_Error_File(kNotKeysFile);
    if (magic[3] != static_cast<std::uint8_t>(kMagic[3])) throw SX_Error_File(kNewerFile);
    // Keys without a chunk in the file keep whatever they held before the read.
    while (file.remaining() >= 5) {
        const std::uint64_t start = file.tell();
        if (file.remaining() < kChunkHeader) break;
        std::array<std::uint8_t, 4> id{};
        file.readExact(id);
        const std::uint32_t length = file.readU32();
        const int index = id[3];
        const bool isKey = std::memcmp(id.data(), "Key", 3) == 0;
        const bool isRange = std::memcmp(id.data(), "Rng", 3) == 0;
        // A chunk naming a key past 11, claiming more bytes than remain, of an unknown kind, or a
        // Key chunk shorter than 8 bytes is skipped.
        if (index < kKeys && length <= file.remaining()) {
            if (isKey && length >= kKeyChunkLength) {
                readKeyChunk(file, key(index));
            } else if (isRange) {
                try {
                    readRangeChunk(file, length, key(index));
                } catch (const SX_Error_Nomem&) {
                    return; // keys read so far stay set
                }
            }
        }
        // The next chunk is found from the header and declared length, not from how far the body
        // was read, so skipped or partly read chunks do not shift the parse.
        const std::uint64_t next = start + kChunkHeader + length;
        if (next > file.size()) break;
        file.seek(next);
    }
}

void ProgrammableKeys::write(std::string_view path) const {
    ModuleFile file;
    OpenForWriting how;
    how.skipOverwriteCheck = true;
    file.openWrite(path, how);
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()));
    for (int index = 0; index < kKeys; ++index) {
        const ProgrammableKey& entry = key(index);
        // A key holding a range may still hold the cell stored before it: the
        // Key chunk goes first, as reading it drops any range.
        if (!entry.range || entry.cell != MaskedCell{}) {
            writeChunkHeader(file, "Key", index, kKeyChunkLength);
            file.writeU8(entry.cell.note.note);
            file.writeU8(entry.cell.note.instrument);
            file.writeU8(0);
            file.writeU8(entry.cell.command.command);
            file.writeU8(entry.cell.command.levelHigh);
            file.writeU8(entry.cell.command.levelLow);
            file.writeU16(entry.cell.mask);
        }
        if (!entry.range) continue;
        const Block& range = *entry.range;
        // The declared length comes from rangeBytes and equals what the loops below write, so
        // read's size check accepts the chunk.
        writeChunkHeader(
            file, "Rng", index,
            static_cast<std::uint32_t>(rangeBytes(range.lines(), range.tracks(), range.pages())));
        file.writeU32(static_cast<std::uint32_t>(range.lines()));
        file.writeU32(static_cast<std::uint32_t>(range.tracks()));
        file.writeU32(static_cast<std::uint32_t>(range.pages()));
        for (int line = 0; line < range.lines(); ++line) {
            for (int track = 0; track < range.tracks(); ++track) {
                const NoteCell& note = range.note(line, track);
                file.write(std::array<std::uint8_t, 4>{note.note, note.instrument, 0, 0});
                for (int page = 0; page < range.pages(); ++page) {
                    const CommandCell& command = range.command(line, track, page);
                    file.write(std::array<std::uint8_t, 4>{command.command, command.levelHigh,
                                                           command.levelLow, 0});
                }
            }
        }
    }
    file.close();
}

ProgrammableKeys& programmableKeys() {
    // Created on first use and shared by the whole program.
    static ProgrammableKeys keys;
    return keys;
}

void loadProgrammableKeysAtStartUp() {
    ProgrammableKeys& keys = programmableKeys();
    keys.clearAll();
    options().setProgrammableKeysReader([](const std::string& path) {
        // Keys absent from the new file come out cleared rather than kept from the old set.
        ProgrammableKeys loaded;
        loaded.read(path); // an error leaves the keys in force as they were
        programmableKeys() = std::move(loaded);
    });
    std::filesystem::path path(ProgrammableKeys::kDefaultFileName);
    std::error_code error;
    // The error_code overload keeps a failed check from throwing; any failure there means the
    // configuration folder is used.
    if (!std::filesystem::is_regular_file(path, error))
        path =
            userOptionsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")).parent_path() /
            ProgrammableKeys::kDefaultFileName;
    try {
        keys.read(path.string());
    } catch (const SX_Error&) {
        keys.clearAll(); // start-up ignores every error
    }
}

} // namespace sx
