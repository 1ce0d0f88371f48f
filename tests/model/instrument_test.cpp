/*
 * Checks the limits an Instrument puts on its settings and name, and what copyFrom and equals
 * cover. It also checks how loop changes stay consistent, first on the instrument alone and then
 * through Module. Module also measures a loop against the length of the slot's sample data, with a
 * 4-frame minimum loop.
 */
#include "model/module.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(Instrument, NewSlotDefaultsAndClamps) {
    Instrument instrument(7);
    EXPECT_EQ(instrument.name(), "");
    EXPECT_EQ(instrument.volume(), 0u);
    EXPECT_EQ(instrument.loopLength(), 0u);
    EXPECT_EQ(instrument.midiChannel(), 0u);
    EXPECT_EQ(instrument.effectiveRate(), 22050u);
    // Out-of-range values are held at the nearest limit rather than rejected, and the name at 40
    // characters.
    instrument.setTranspose(200);
    instrument.setFinetune(-20);
    instrument.setHold(300);
    instrument.setDecay(-5);
    instrument.setVolume(500);
    instrument.setName(std::string(60, 'x'));
    EXPECT_EQ(instrument.transpose(), 127);
    EXPECT_EQ(instrument.finetune(), -8);
    EXPECT_EQ(instrument.hold(), 128);
    EXPECT_EQ(instrument.decay(), 0);
    EXPECT_EQ(instrument.volume(), 127u);
    EXPECT_EQ(instrument.name().size(), 40u);
    // Names count characters and keep any bytes as valid text: 41 two-byte
    // characters keep 40, and a Latin-1 byte becomes its character.
    std::string accents;
    for (int i = 0; i < 41; ++i)
        accents += "\u00E9";
    instrument.setName(accents);
    EXPECT_EQ(instrument.name(), accents.substr(0, 80));
    instrument.setName("\xE9t\xE9");
    EXPECT_EQ(instrument.name(), "\u00E9t\u00E9");
    // reset clears the settings but keeps the slot number.
    instrument.reset();
    EXPECT_EQ(instrument.slot(), 7u);
    EXPECT_EQ(instrument.volume(), 0u);
}

TEST(Instrument, CopyKeepsTheSlotAndEqualityIgnoresTheBank) {
    Instrument a(1), b(2);
    a.setName("bass");
    a.setVolume(64);
    a.setMidiBank(3);
    // copyFrom takes everything but the slot, and equals ignores the MIDI bank but not the flags.
    b.copyFrom(a);
    EXPECT_EQ(b.slot(), 2u);
    EXPECT_TRUE(b.equals(a));
    b.setMidiBank(9);
    EXPECT_TRUE(b.equals(a));
    b.setFlag(instflag::PingPong, true);
    EXPECT_FALSE(b.equals(a));
}

TEST(Instrument, LoopStartWithKeepEnd) {
    Instrument instrument;
    instrument.setLoopStartRaw(100);
    instrument.setLoopLengthRaw(50);
    instrument.setFlag(instflag::Loop, true);
    // Keeping the end: start 100 plus length 50 ends at 150, so a start of 120 leaves length 30.
    // Without keeping it, the length stays 30 and the end moves.
    instrument.setLoopStart(120, true);
    EXPECT_EQ(instrument.loopStart(), 120u);
    EXPECT_EQ(instrument.loopLength(), 30u);
    instrument.setLoopStart(10, false);
    EXPECT_EQ(instrument.loopLength(), 30u);
    instrument.setLoopStart(39, true); // the end is 40: at end - 1 the loop goes
    EXPECT_EQ(instrument.loopLength(), 0u);
    EXPECT_FALSE(instrument.flag(instflag::Loop));
}

TEST(ModuleLoops, LoopChangesAreCheckedAgainstTheSampleLength) {
    Module module;
    // A 100-frame sample in slot 0; with the 4-frame minimum, the last start that still fits a
    // loop is 96.
    module.setSampleData(0, std::make_unique<SampleData>(100, false, true));
    Instrument& instrument = module.instrument(0);

    module.setLoopStart(0, 10, false); // a loop under 4 frames becomes the whole sample
    EXPECT_EQ(instrument.loopStart(), 10u);
    EXPECT_EQ(instrument.loopLength(), 90u);
    module.setLoopStart(0, 97, true); // beyond L - 4
    EXPECT_EQ(instrument.loopLength(), 0u);

    // A length past the sample is cut to its 100 frames, and one under 4 frames clears the loop.
    module.setLoopLength(0, 500);
    EXPECT_EQ(instrument.loopLength(), 100u);
    module.setLoopLength(0, 2);
    EXPECT_EQ(instrument.loopLength(), 0u);

    // Start 99 is pulled back to 96, which leaves exactly the 4-frame minimum, and the loop flag
    // is set.
    module.setLoop(0, 99, 50, true);
    EXPECT_EQ(instrument.loopStart(), 96u);
    EXPECT_EQ(instrument.loopLength(), 4u);
    EXPECT_TRUE(instrument.flag(instflag::Loop));
    module.setLoop(0, 20, 30, false);
    EXPECT_EQ(instrument.loopStart(), 20u);
    EXPECT_EQ(instrument.loopLength(), 30u);
    // A 3-frame loop is under the minimum, so the loop is cleared and its flag turned off even
    // though on was asked.
    module.setLoop(0, 20, 3, true);
    EXPECT_EQ(instrument.loopLength(), 0u);
    EXPECT_FALSE(instrument.flag(instflag::Loop));

    module.setLoop(1, 0, 10, true); // no sample data: cleared
    EXPECT_EQ(module.instrument(1).loopLength(), 0u);
}

} // namespace
} // namespace sx
