/*
 * Checks the text form of a masked tracker cell. maskedCellText writes a cell as note, instrument,
 * command and four level digits, with a '?' for each masked part. parseMaskedCell reads such text
 * back into an optional that is empty on bad input. The round trip compares text, not cells,
 * because masked parts read back as 0.
 */
#include "tracker_editing/cell_mask_text.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

// Builds a cell from plain numbers; the 16-bit level goes in through setArgument, so the tests
// never set its high and low bytes one by one.
MaskedCell cell(std::uint8_t note, std::uint8_t instrument, std::uint8_t command,
                std::uint16_t level, std::uint16_t mask) {
    MaskedCell made;
    made.note = {note, instrument};
    made.command.command = command;
    made.command.setArgument(level);
    made.mask = mask;
    return made;
}

TEST(CellMaskText, ReadsBackWhatItWrites) {
    const MaskedCell cases[] = {
        cell(0, 0, 0, 0, 0),
        cell(37, 1, 0x0C, 0x4000, 0),
        cell(note::Off, 0x3F, 0xFF, 0xFFFF, 0),
        cell(0, 0x12, 0, 0, cellmask::Note),
        cell(120, 5, 0x1F, 0x1234,
             cellmask::InstrumentLow | cellmask::CommandHigh | cellmask::LevelLowLow),
        cell(0, 0, 0, 0, 0x1FF),
    };
    // Each case must parse, print the same text again and keep its mask bits exactly, including
    // the all-parts mask 0x1FF.
    for (const MaskedCell& c : cases) {
        const std::string text = maskedCellText(c);
        const std::optional<MaskedCell> read = parseMaskedCell(text);
        ASSERT_TRUE(read) << text;
        // Masked parts read as 0: compare what takes part.
        EXPECT_EQ(maskedCellText(*read), text);
        EXPECT_EQ(read->mask, c.mask) << text;
    }
    // Note 37 prints as C-4 and every field is zero-padded hex, so one cell always gives the same
    // fixed-width text.
    EXPECT_EQ(maskedCellText(cell(37, 1, 0x0C, 0x4000, 0)), "C-4 01 0C 4000");
    // Masking the note and the level's top digit turns only those characters into '?'; the
    // unmasked digits still print.
    EXPECT_EQ(maskedCellText(cell(37, 1, 0x0C, 0x4000, cellmask::Note | cellmask::LevelHighHigh)),
              "??? 01 0C ?000");
}

TEST(CellMaskText, AcceptsLooseSpacingAndCaseRefusesTheRest) {
    // Lower case, a missing space and '?' as the third level digit are all accepted, and that '?'
    // sets the mask bit LevelLowHigh.
    const auto read = parseMaskedCell("c#4 0a0c40?0");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->note.note, 38);
    EXPECT_EQ(read->note.instrument, 0x0A);
    EXPECT_EQ(read->mask, cellmask::LevelLowHigh);
    // Refused: empty text, a level of three or five digits, a note letter H, instrument 0x40 and a
    // non-hex command digit.
    for (const char* bad : {"", "C-4 01 0C 400", "C-4 01 0C 40000", "H-4 01 0C 4000",
                            "C-4 40 0C 4000" /* instrument above 3F */, "C-4 01 0G 4000"})
        EXPECT_FALSE(parseMaskedCell(bad)) << bad;
}

} // namespace
} // namespace sx
