/*
 * Tests the song model: the defaults of a new module's song, the ranges the setters keep, and how
 * deleting or inserting blocks and playing sequences renumbers the entries and sections that refer
 * to them. It also checks controller slots, whose type combines a kind and a part, bounds-checked
 * MIDI message editing, and an effect-group set whose track map follows group inserts and
 * removals. SinkScope collects the status texts that a refused delete sends.
 */
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

// Returns the entries by value, so a result stays as it was taken even if the song is edited
// later.
std::vector<SequenceEntry> entriesOf(const Song& song, std::size_t sequence = 0) {
    return song.playingSequence(sequence)->entries();
}

TEST(Song, NewSongDefaults) {
    Module module;
    ASSERT_EQ(module.songCount(), 1u);
    const Song& song = module.currentSong();
    EXPECT_EQ(song.name(), "<unnamed>");
    EXPECT_EQ(song.tempo(), 125);
    EXPECT_EQ(song.ticksPerLine(), 6);
    EXPECT_EQ(song.linesPerBeat(), 4);
    EXPECT_TRUE(song.bpmMode());
    EXPECT_EQ(song.channels(), 4u);
    EXPECT_EQ(song.volumeAdjust(), 100);
    EXPECT_EQ(song.masterVolume(), 64);
    EXPECT_EQ(song.flags(), 0);
    // All 64 tracks are checked although the song has four channels, so per-track volume, pan and
    // group exist for every track.
    for (int track = 0; track < 64; ++track) {
        EXPECT_EQ(song.trackVolume(track), 64);
        EXPECT_EQ(song.trackPan(track), 0);
        EXPECT_EQ(song.effectGroups().trackGroup(track), 0);
    }
    ASSERT_EQ(song.blockCount(), 1u);
    EXPECT_EQ(song.block(0)->lines(), 64);
    EXPECT_EQ(song.block(0)->tracks(), 4);
    EXPECT_EQ(song.block(0)->pages(), 1);
    EXPECT_EQ(entriesOf(song), std::vector{SequenceEntry::block(0)});
    EXPECT_EQ(song.sections(), SectionSequence{0});
    ASSERT_EQ(song.effectGroups().count(), 1u);
    EXPECT_EQ(song.effectGroups().get(0)->name, "Global Effects");
    for (int slot = 0; slot < Module::kSlots; ++slot)
        EXPECT_FALSE(module.slotInUse(slot));
}

TEST(Song, SettersClampToTheirRanges) {
    Song song;
    struct Case {
        void (Song::*set)(int);
        // A plain function pointer, so the captureless lambdas below convert to it; they take the
        // song as an argument instead of capturing it.
        int (*get)(const Song&);
        int in;
        int out;
    };
    // Each case feeds one setter a value beyond its range and expects the nearest bound back; for
    // example, tempo 300 gives 240 and tempo 0 gives 1.
    const Case cases[] = {
        {&Song::setTempo, [](const Song& s) { return int(s.tempo()); }, 0, 1},
        {&Song::setTempo, [](const Song& s) { return int(s.tempo()); }, 300, 240},
        {&Song::setTicksPerLine, [](const Song& s) { return int(s.ticksPerLine()); }, 0, 1},
        {&Song::setTicksPerLine, [](const Song& s) { return int(s.ticksPerLine()); }, 40, 32},
        {&Song::setLinesPerBeat, [](const Song& s) { return int(s.linesPerBeat()); }, 0, 1},
        {&Song::setVolumeAdjust, [](const Song& s) { return int(s.volumeAdjust()); }, 0, 1},
        {&Song::setVolumeAdjust, [](const Song& s) { return int(s.volumeAdjust()); }, 1000, 800},
        {&Song::setMasterVolume, [](const Song& s) { return int(s.masterVolume()); }, 0, 1},
        {&Song::setMasterVolume, [](const Song& s) { return int(s.masterVolume()); }, 99, 64},
        {&Song::setPlayTranspose, [](const Song& s) { return int(s.playTranspose()); }, -200, -128},
        {&Song::setPlayTranspose, [](const Song& s) { return int(s.playTranspose()); }, 200, 127},
    };
    for (const Case& c : cases) {
        (song.*c.set)(c.in);
        EXPECT_EQ(c.get(song), c.out) << "in " << c.in;
    }
    song.setChannels(0);
    EXPECT_EQ(song.channels(), 1u);
    song.setChannels(100);
    EXPECT_EQ(song.channels(), 64u);
    song.setTrackName(3, std::string(100, 'n'));
    EXPECT_EQ(song.trackName(3).size(), 80u);
}

// The default block plus three makes four. Entries naming the deleted block 2 are removed and
// entries above it drop by one (3 becomes 2); goto entries keep their target, which is an entry
// position, not a block.
TEST(Song, DeletingABlockRenumbersEverySequence) {
    Song song;
    for (int i = 0; i < 3; ++i)
        song.appendBlock(std::make_unique<Block>(64, 4));
    song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(2),
                                          SequenceEntry::block(3), SequenceEntry::stop()};
    song.appendPlayingSequence(std::make_unique<PlayingSequence>(
        std::vector{SequenceEntry::block(2), SequenceEntry::gotoPosition(7)}));
    ASSERT_TRUE(song.deleteBlock(2));
    EXPECT_EQ(entriesOf(song), (std::vector{SequenceEntry::block(0), SequenceEntry::block(2),
                                            SequenceEntry::stop()}));
    EXPECT_EQ(entriesOf(song, 1), std::vector{SequenceEntry::gotoPosition(7)});
}

// Unlike the test above, the only entry naming the deleted block is lowered to block 0 rather than
// removed.
TEST(Song, DeletingTheOnlyEntryBlockKeepsTheEntryWithinRange) {
    Song song;
    song.appendBlock(std::make_unique<Block>(8, 4));
    song.playingSequence(0)->entries() = {SequenceEntry::block(1)};
    ASSERT_TRUE(song.deleteBlock(1));
    EXPECT_EQ(entriesOf(song), std::vector{SequenceEntry::block(0)});
}

// A default song holds a single block, so deleting it is refused with false, the count stays 1,
// and exactly one status text is sent.
TEST(Song, TheLastBlockCannotBeDeleted) {
    test::SinkScope scope;
    Song song;
    EXPECT_FALSE(song.deleteBlock(0));
    EXPECT_EQ(song.blockCount(), 1u);
    EXPECT_EQ(scope.sink.statusTexts,
              std::vector<std::string>{"Can't delete the last block in memory."});
}

// Entries at or above the insertion index rise by one, so {0, 1} becomes {0, 2} and the new block
// takes index 1.
TEST(Song, InsertingABlockRaisesEntriesAtOrAbove) {
    Song song;
    song.appendBlock(std::make_unique<Block>(8, 4));
    song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(1)};
    song.insertBlock(std::make_unique<Block>(8, 4), 1);
    EXPECT_EQ(entriesOf(song), (std::vector{SequenceEntry::block(0), SequenceEntry::block(2)}));
}

// There are four sequences after the insert. A section naming a deleted sequence takes the index
// that then holds its successor, or the last index at the end; sections above it drop by one. The
// last remaining sequence cannot be deleted.
TEST(Song, PlayingSequenceEditsRenumberSections) {
    Song song;
    song.appendPlayingSequence(std::make_unique<PlayingSequence>());
    song.appendPlayingSequence(std::make_unique<PlayingSequence>());
    song.setSections({0, 1, 2});
    song.insertPlayingSequence(std::make_unique<PlayingSequence>(), 1);
    EXPECT_EQ(song.sections(), (SectionSequence{0, 2, 3}));
    ASSERT_TRUE(song.deletePlayingSequence(3));
    EXPECT_EQ(song.sections(), (SectionSequence{0, 2, 2}));
    ASSERT_TRUE(song.deletePlayingSequence(0));
    EXPECT_EQ(song.sections(), (SectionSequence{0, 1, 1}));
    ASSERT_TRUE(song.deletePlayingSequence(1));
    ASSERT_FALSE(song.deletePlayingSequence(0));
    EXPECT_EQ(song.sections(), (SectionSequence{0, 0, 0}));
}

// The type is derived from the kind and the part together, so changing one keeps the other: RPN
// LSB switched to NRPN gives 5, the fine 14-bit part then gives 8, and the standard kind with that
// part gives 6. Numbers are held to 14 bits, 16383 at most.
TEST(Song, ControllerSlotsKeepKindAndPartApart) {
    Song song;
    ControllerCommandSlot& slot = song.controllerSlot(3);
    slot.setType(3); // RPN LSB
    slot.setKind(ControllerKind::NRPN);
    EXPECT_EQ(slot.type(), 5u);
    slot.setPart(ControllerPart::Fine14Bit);
    EXPECT_EQ(slot.type(), 8u);
    slot.setKind(ControllerKind::Standard);
    EXPECT_EQ(slot.type(), 6u);
    slot.setNumber(20000);
    EXPECT_EQ(slot.number(), 16383u);
}

// insert(2, 2) puts two zero bytes at index 2. erase refuses a range past the end (5 + 3 > 7) and
// one covering the whole message. byte and setByte out of range read 0 and change nothing, and
// resize pads with zeros.
TEST(Song, MidiMessageEditing) {
    MidiMessage message;
    message.assign({0xF0, 1, 2, 3, 0xF7});
    message.insert(2, 2);
    EXPECT_EQ(message.data(), (std::vector<std::uint8_t>{0xF0, 1, 0, 0, 2, 3, 0xF7}));
    EXPECT_FALSE(message.erase(5, 3));
    EXPECT_FALSE(message.erase(0, 7));
    EXPECT_TRUE(message.erase(2, 2));
    EXPECT_EQ(message.byte(99), 0);
    message.setByte(99, 5);
    message.resize(7);
    EXPECT_EQ(message.data(), (std::vector<std::uint8_t>{0xF0, 1, 2, 3, 0xF7, 0, 0}));
    message.resize(0);
    EXPECT_EQ(message.length(), 0u);
}

// The default group plus two makes three groups. Group 9 is out of range and maps to 0; inserting
// at 1 raises tracks on groups 1 and above; removing group 2 sends its tracks to group 0 and
// lowers those above; group 0 cannot be removed.
TEST(EffectGroups, TrackMapFollowsInsertAndRemove) {
    EffectGroupSet set;
    set.append("Drums");
    set.append("Pads");
    set.setTrackGroup(0, 1);
    set.setTrackGroup(1, 2);
    set.setTrackGroup(2, 9);
    EXPECT_EQ(set.trackGroup(2), 0);
    set.insert(1, "New");
    EXPECT_EQ(set.trackGroup(0), 2);
    EXPECT_EQ(set.trackGroup(1), 3);
    EXPECT_TRUE(set.remove(2));
    EXPECT_EQ(set.trackGroup(0), 0);
    EXPECT_EQ(set.trackGroup(1), 2);
    EXPECT_FALSE(set.remove(0));
    EffectGroup& group = *set.get(1);
    group.setResonance(4095);
    EXPECT_NEAR(group.q, 5.707, 1e-9);
    group.setCutoff(1000);
    EXPECT_EQ(group.filterText(), "LP C: 1000 R: 4095");
    group.filterOff();
    EXPECT_EQ(group.filterText(), "Off");
}

// Once kMaxGroups is reached, both append and insert are refused, and a track already on group 255
// keeps it.
TEST(EffectGroups, GroupCountStaysWithinWhatTheTrackMapCanName) {
    EffectGroupSet set;
    while (set.count() < EffectGroupSet::kMaxGroups)
        ASSERT_TRUE(set.append("More"));
    set.setTrackGroup(7, 255);
    EXPECT_FALSE(set.append("One too many"));
    EXPECT_FALSE(set.insert(1, "One too many"));
    EXPECT_EQ(set.count(), EffectGroupSet::kMaxGroups);
    EXPECT_EQ(set.trackGroup(7), 255); // not wrapped round to group 0
}

} // namespace
} // namespace sx
