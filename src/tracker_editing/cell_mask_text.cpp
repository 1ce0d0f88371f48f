#include "tracker_editing/cell_mask_text.h"

#include <array>
#include <cctype>

namespace sx {

namespace {

// The nibbles after the note, from the instrument's high one to the
// level's low one, with their mask bits.
constexpr std::array<std::uint16_t, 8> kNibbleMasks = {
    cellmask::InstrumentHigh, cellmask::InstrumentLow, cellmask::CommandHigh,
    cellmask::CommandLow,     cellmask::LevelHighHigh, cellmask::LevelHighLow,
    cellmask::LevelLowHigh,   cellmask::LevelLowLow,
};

// Index / 2 picks the byte (instrument, command, level high, level low) and an even index takes
// its high nibble: index 5 is the low nibble of level high.
int nibble(const MaskedCell& cell, std::size_t index) {
    const unsigned values[] = {cell.note.instrument, cell.command.command, cell.command.levelHigh,
                               cell.command.levelLow};
    const unsigned byte = values[index / 2];
    return static_cast<int>(index % 2 == 0 ? byte >> 4 : byte & 0x0F);
}

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return std::nullopt;
}

} // namespace

std::string maskedCellText(const MaskedCell& cell) {
    std::string text = (cell.mask & cellmask::Note) != 0 ? "???" : noteText(cell.note);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < kNibbleMasks.size(); ++i) {
        // Blanks go before the instrument, the command and the level, giving "C-3 01 0C 4000".
        if (i == 0 || i == 2 || i == 4) text += ' ';
        text += (cell.mask & kNibbleMasks[i]) != 0 ? '?' : kDigits[nibble(cell, i)];
    }
    return text;
}

std::optional<MaskedCell> parseMaskedCell(std::string_view text) {
    std::string packed;
    for (const char c : text)
        if (c != ' ' && c != '\t') packed += c;
    // Three note characters plus eight nibbles; a missing or extra digit is refused.
    if (packed.size() != 11) return std::nullopt;

    MaskedCell cell;
    std::string noteName = packed.substr(0, 3);
    for (char& c : noteName)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (noteName == "???") {
        cell.mask |= cellmask::Note;
    } else if (noteName != "---" && noteName != "-|-") {
        bool found = false;
        // Both names are upper-cased, so "c-3" matches C-3; the search stops at the first match.
        for (int value = 1; value <= note::LastValid && !found; ++value) {
            std::string name = noteText(static_cast<std::uint8_t>(value));
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name == noteName) {
                cell.note.note = static_cast<std::uint8_t>(value);
                found = true;
            }
        }
        if (!found) return std::nullopt;
    }
    std::array<int, 8> nibbles{};
    for (std::size_t i = 0; i < kNibbleMasks.size(); ++i) {
        const char c = packed[3 + i];
        if (c == '?') {
            cell.mask |= kNibbleMasks[i];
            continue;
        }
        const std::optional<int> value = hexValue(c);
        if (!value) return std::nullopt;
        nibbles[i] = *value;
    }
    const int instrument = nibbles[0] * 16 + nibbles[1];
    // Masked nibbles count as 0 here: "?F" gives 15 and passes, "4?" gives 64 and is refused.
    if (instrument > 63) return std::nullopt;
    cell.note.instrument = static_cast<std::uint8_t>(instrument);
    cell.command.command = static_cast<std::uint8_t>(nibbles[2] * 16 + nibbles[3]);
    cell.command.levelHigh = static_cast<std::uint8_t>(nibbles[4] * 16 + nibbles[5]);
    cell.command.levelLow = static_cast<std::uint8_t>(nibbles[6] * 16 + nibbles[7]);
    return cell;
}

} // namespace sx
