/*
 * Drives the player tick by tick through MidiFixture and checks the MIDI bytes that reach the
 * recording system. The tests cover note-ons and note-offs, programs and banks, velocity scaling,
 * pitch bend, channel and controller commands, running status, sync, silencing on stop, due times,
 * stored system-exclusive messages and GM on/off. A note-off appears as a note-on with velocity 0,
 * because that is how the output sends it. sent() first runs the simulated clock until the event
 * queue is empty, so it returns everything scheduled so far. Calling system.clear() limits the
 * next read to what comes after it. Every case builds its own fixture, so nothing carries over
 * between cases.
 */
#include "midi_fixture.h"

#include "recording_sink.h"

#include "model/command_numbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace sx::test {
namespace {

// A pattern note value is one above the MIDI note number, so pattern note 37 goes out as note 36.
constexpr std::uint8_t kNoteIndex = PlayerFixture::kNote - 1; // 36

// The wire channel is 0-based, so an instrument on MIDI channel 1 sends status 0x90.
Bytes noteOn(std::uint8_t note, std::uint8_t velocity = 0x40, std::uint8_t channel = 0) {
    return {static_cast<std::uint8_t>(0x90 | channel), note, velocity};
}

// The messages other than note-ons (which come last in their tick).
std::vector<Bytes> withoutNoteOns(std::vector<Bytes> messages) {
    // Only three-byte 0x90 messages with non-zero velocity are removed. Note-offs written as
    // velocity 0 stay, and so do note-ons on other channels.
    std::erase_if(messages,
                  [](const Bytes& m) { return m.size() == 3 && m[0] == 0x90 && m[2] != 0; });
    return messages;
}

std::size_t count(const std::vector<Bytes>& messages, const Bytes& message) {
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
}

TEST(PlayerMidi, NextNoteSendsTheNoteOffOfThePreviousBeforeItsOwnNoteOn) {
    MidiFixture f;
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.midiNote(1, 0, PlayerFixture::kNote + 2);
    f.start();
    f.runTicks(7); // line 0 and the first tick of line 1
    EXPECT_EQ(f.sent(), (std::vector<Bytes>{noteOn(kNoteIndex), noteOn(kNoteIndex, 0),
                                            noteOn(kNoteIndex + 2)}));
}

// Preset 5 goes out as program 4 (0xC0 0x04), once only: the second note on the same channel sends
// no program.
TEST(PlayerMidi, ProgramIsSentOnceAndBankOnlyWhenSet) {
    {
        MidiFixture f;
        f.module.instrument(MidiFixture::kMidiSlot).setMidiPreset(5);
        f.midiNote(0, 0, PlayerFixture::kNote);
        f.midiNote(1, 0, PlayerFixture::kNote);
        f.start();
        f.runTicks(7);
        EXPECT_EQ(
            f.sent(),
            (std::vector<Bytes>{
                {0xC0, 0x04}, noteOn(kNoteIndex), noteOn(kNoteIndex, 0), noteOn(kNoteIndex)}));

        // A bank comes first (MSB, LSB of bank - 1), then the program.
    }
    MidiFixture g;
    g.module.instrument(MidiFixture::kMidiSlot).setMidiPreset(1);
    // Bank 0x81 is 129; minus one gives 128, which splits into 7-bit halves as MSB 1 and LSB 0,
    // sent as controllers 0x00 and 0x20.
    g.module.instrument(MidiFixture::kMidiSlot).setMidiBank(0x81);
    g.midiNote(0, 0, PlayerFixture::kNote);
    g.start();
    g.runTicks(1);
    EXPECT_EQ(g.sent(),
              (std::vector<Bytes>{
                  {0xB0, 0x00, 0x01}, {0xB0, 0x20, 0x00}, {0xC0, 0x00}, noteOn(kNoteIndex)}));
}

// Instrument 4, on port 1 and channel 3 with preset 2, gives 0xC2 0x01 on device 1. Instrument 6
// has a channel but no preset, so it adds no program.
TEST(PlayerMidi, ResetPresetsAndBendersSendsProgramsAgainAndCentresEveryChannel) {
    MidiFixture f;
    Instrument& first = f.module.instrument(MidiFixture::kMidiSlot);
    first.setMidiPreset(5);
    first.setMidiBank(0x81);
    Instrument& second = f.module.instrument(4);
    second.setMidiChannel(3);
    second.setMidiPort(1);
    second.setMidiPreset(2);
    f.module.instrument(6).setMidiChannel(2); // no preset: nothing to send
    f.midiNote(0, 0, PlayerFixture::kNote);
    // Command 01 with third byte 0x20 bends upward, so the bend is off centre before the reset.
    f.block0().command(0, 0, 0) = CommandCell{0x01, 0x00, 0x20, 0}; // bend up
    f.midiNote(1, 0, PlayerFixture::kNote);
    f.start();
    f.runTicks(6); // line 0
    (void)f.sent();
    ASSERT_NE(f.midi->pitchBend(0, 0), PlayerMidiOutput::kBendCentre);
    f.system.clear();

    f.midi->resetPresetsAndBenders(f.module);
    std::vector<Bytes> centred;
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        centred.push_back({static_cast<std::uint8_t>(0xE0 | channel), 0x00, 0x40});
    std::vector<Bytes> port0 = {{0xB0, 0x00, 0x01}, {0xB0, 0x20, 0x00}, {0xC0, 0x04}};
    port0.insert(port0.end(), centred.begin(), centred.end());
    std::vector<Bytes> port1 = {{0xC2, 0x01}};
    port1.insert(port1.end(), centred.begin(), centred.end());
    EXPECT_EQ(f.sent(0), port0);
    EXPECT_EQ(f.sent(1), port1);
    EXPECT_EQ(f.midi->pitchBend(0, 0), PlayerMidiOutput::kBendCentre);

    // The player forgot what it had sent: the next note sends its program
    // again, as after a fresh start.
    f.system.clear();
    f.runTicks(1);
    EXPECT_EQ(f.sent(0), (std::vector<Bytes>{noteOn(kNoteIndex, 0),
                                             {0xB0, 0x00, 0x01},
                                             {0xB0, 0x20, 0x00},
                                             {0xC0, 0x04},
                                             noteOn(kNoteIndex)}));
}

// Each case gives the expected velocity from the table: 64/64/64 gives 64, 127 with master 64 and
// track 32 gives 63, 127 at 64/64 gives 127, and volume 1 at master 1 gives 0, in which case no
// note-on goes out.
TEST(PlayerMidi, VelocityScalesByMasterAndTrackVolume) {
    struct Case {
        int volume, master, track;
        std::uint8_t velocity; // 0: no note-on at all
    };
    for (const Case c :
         {Case{64, 64, 64, 64}, Case{127, 64, 32, 63}, Case{127, 64, 64, 127}, Case{1, 1, 64, 0}}) {
        MidiFixture f;
        f.module.instrument(MidiFixture::kMidiSlot).setVolume(c.volume);
        f.song0().setMasterVolume(c.master);
        f.song0().setTrackVolume(0, c.track);
        f.midiNote(0, 0, PlayerFixture::kNote);
        f.start();
        f.runTicks(1);
        const auto sent = f.sent();
        if (c.velocity == 0) {
            EXPECT_TRUE(sent.empty()) << c.volume;
            // 0xFF is the same value a track shows after all notes are killed on stop: no MIDI
            // note recorded as sounding.
            EXPECT_EQ(f.player->trackState(0).midiNote, 0xFF);
        } else {
            EXPECT_EQ(sent, std::vector<Bytes>{noteOn(kNoteIndex, c.velocity)}) << c.volume;
        }
    }
}

TEST(PlayerMidi, PitchSlideMovesOneStepPerTickAndCentres) {
    MidiFixture f;
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.block0().command(0, 0, 0) = CommandCell{0x01, 0x00, 0x20, 0};
    f.block0().command(1, 0, 0) = CommandCell{0x02, 0x00, 0x00, 0}; // d16 0: centre
    f.start();
    f.runTicks(7);
    const auto all = f.sent();
    // The first bend goes out in the note's tick, ahead of its note-on.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[1], noteOn(kNoteIndex));
    const auto sent = withoutNoteOns(all);
    for (std::uint8_t tick = 0; tick < 6; ++tick)
        EXPECT_EQ(sent[tick], (Bytes{0xE0, static_cast<std::uint8_t>(tick + 1), 0x40}));
    EXPECT_EQ(sent[6], (Bytes{0xE0, 0x00, 0x40}));
}

// The argument of command 0x13 is read as signed: 0x0000 gives centre, 0x7FFF the top (7F 7F),
// 0x8000 the bottom (00 00), and 0xFFFF just under centre (7F 3F). The accumulator holds the
// 14-bit bend times 32: 0x2000 * 32 = 0x40000, 0x3FFF * 32 = 0x7FFF8, 0x1FFF * 32 = 0x3FFF8.
TEST(PlayerMidi, SetBendTakesItsArgumentAsSigned) {
    struct Case {
        std::uint16_t d16;
        Bytes bend;
        std::int32_t accumulator;
    };
    for (const Case& c :
         {Case{0x0000, {0xE0, 0x00, 0x40}, 0x40000}, Case{0x7FFF, {0xE0, 0x7F, 0x7F}, 0x7FFF8},
          Case{0x8000, {0xE0, 0x00, 0x00}, 0}, Case{0xFFFF, {0xE0, 0x7F, 0x3F}, 0x3FFF8}}) {
        MidiFixture f;
        f.midiNote(0, 0, PlayerFixture::kNote);
        f.block0().command(0, 0, 0).command = 0x13;
        f.block0().command(0, 0, 0).setArgument(c.d16);
        f.start();
        f.runTicks(2);
        const auto sent = withoutNoteOns(f.sent());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.bend) << c.d16;
        EXPECT_EQ(f.midi->pitchBend(0, 0), c.accumulator);
    }
}

TEST(PlayerMidi, ChannelCommandsSendTheirControllers) {
    struct Case {
        CommandCell cell;
        std::vector<Bytes> expected; // after the note-on
    };
    // Command 0D sends channel pressure, 0E pan (controller 10), 17 volume (controller 7), and 0F
    // with FA or FB sustain (controller 64) at 0x7F or 0. Command 0A sends polyphonic aftertouch
    // for the sounding note 36. Command 00 takes the controller number from the high byte and the
    // value from the third byte.
    const std::vector<Case> cases = {
        {{0x04, 0xC5, 0, 0}, {{0xB0, 0x01, 0x45}}}, // modulation, masked to 7 bits
        {{0x0D, 0x30, 0, 0}, {{0xD0, 0x30}}},
        {{0x0E, 0x20, 0, 0}, {{0xB0, 0x0A, 0x20}}},
        {{0x17, 0x50, 0, 0}, {{0xB0, 0x07, 0x50}}},
        {{0x0F, 0xFA, 0, 0}, {{0xB0, 0x40, 0x7F}}},
        {{0x0F, 0xFB, 0, 0}, {{0xB0, 0x40, 0x00}}},
        {{0x0A, 0x11, 0, 0}, {{0xA0, kNoteIndex, 0x11}}},
        {{0x00, 0x0B, 0x33, 0}, {{0xB0, 0x0B, 0x33}}},
    };
    for (const Case& c : cases) {
        MidiFixture f;
        f.midiNote(0, 0, PlayerFixture::kNote);
        f.block0().command(0, 0, 0) = c.cell;
        f.start();
        f.runTicks(6); // the whole line: first-tick only
        EXPECT_EQ(withoutNoteOns(f.sent()), c.expected) << int(c.cell.command);
    }
}

TEST(PlayerMidi, Command05RemembersTheControllerOfCommand00) {
    MidiFixture f;
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.block0().command(0, 0, 0) = CommandCell{0x05, 0x4A, 0, 0};
    f.block0().command(1, 0, 0) = CommandCell{0x00, 0x00, 0x21, 0};
    f.start();
    f.runTicks(7);
    EXPECT_EQ(f.sent().back(), (Bytes{0xB0, 0x4A, 0x21}));
}

TEST(PlayerMidi, ControllerCommandsSelectParametersOnce) {
    struct Case {
        std::uint32_t type, number;
        std::uint16_t d16;
        std::vector<Bytes> expected; // for two lines with the command
    };
    // The value byte comes from the argument's high byte. Type 0 sends the controller itself and
    // type 1 its LSB partner (7 + 32 = 0x27), and number 200 sends nothing. Types 2 and 5 select a
    // parameter through controllers 0x64/0x65 or 0x62/0x63, split 7-bit (0x81 gives 1 and 1), only
    // on the first line, then send data entry on each line.
    const std::vector<Case> cases = {
        {0, 7, 0x6400, {{0xB0, 0x07, 0x64}, {0xB0, 0x07, 0x64}}},
        {1, 7, 0x6400, {{0xB0, 0x27, 0x64}, {0xB0, 0x27, 0x64}}},
        {0, 200, 0x6400, {}},
        {2,
         0x81,
         0x1000,
         {{0xB0, 0x64, 0x01}, {0xB0, 0x65, 0x01}, {0xB0, 0x06, 0x10}, {0xB0, 0x06, 0x10}}},
        {5,
         3,
         0x1000,
         {{0xB0, 0x62, 0x03}, {0xB0, 0x63, 0x00}, {0xB0, 0x26, 0x10}, {0xB0, 0x26, 0x10}}},
        {6,
         1,
         0x1234,
         {{0xB0, 0x21, 0x34}, {0xB0, 0x01, 0x24}, {0xB0, 0x21, 0x34}, {0xB0, 0x01, 0x24}}},
        {6, 70, 0x1234, {{0xB0, 70, 0x12}, {0xB0, 70, 0x12}}},
        {8,
         0,
         0x1234,
         {{0xB0, 0x62, 0x00},
          {0xB0, 0x63, 0x00},
          {0xB0, 0x26, 0x34},
          {0xB0, 0x06, 0x24},
          {0xB0, 0x26, 0x34},
          {0xB0, 0x06, 0x24}}},
    };
    // Type 6 treats 0x1234 as 14 bits, sending LSB 0x34 to controller 0x21 and MSB 0x24 to
    // controller 1. For number 70 it sends only the high byte 0x12. Type 8 selects parameter 0
    // once and then sends both data-entry halves on each line.
    for (const Case& c : cases) {
        MidiFixture f;
        f.song0().controllerSlot(2).setType(c.type);
        f.song0().controllerSlot(2).setNumber(c.number);
        f.midiNote(0, 0, PlayerFixture::kNote);
        for (int line = 0; line < 2; ++line) {
            f.block0().command(line, 0, 0).command = 0x33;
            f.block0().command(line, 0, 0).setArgument(c.d16);
        }
        f.start();
        f.runTicks(7);
        EXPECT_EQ(withoutNoteOns(f.sent()), c.expected) << c.type << " " << c.number;
    }
}

// The fixture turns running status off; this test turns it on and reads raw wire bytes, because
// sent() lists whole messages.
TEST(PlayerMidi, RunningStatusSendsTheStatusOnce) {
    MidiFixture f;
    f.output->setRunningStatus(true);
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.midiNote(0, 1, PlayerFixture::kNote + 4);
    f.start();
    f.runTicks(1);
    // system.wire does not run the event queue, so deliver() must come first or the bytes would
    // still be queued.
    f.deliver();
    EXPECT_EQ(f.system.wire(0), (Bytes{0x90, kNoteIndex, 0x40, kNoteIndex + 4, 0x40}));
    // A stop forgets the running status: the next note sends it again.
    f.player->stop();
    f.system.clear();
    f.start();
    f.runTicks(1);
    f.deliver();
    EXPECT_EQ(f.system.wire(0), (Bytes{0x90, kNoteIndex, 0x40, kNoteIndex + 4, 0x40}));
}

TEST(PlayerMidi, DontSendNoteOffInstrumentsNeverGetOne) {
    MidiFixture f;
    Instrument& instrument = f.module.instrument(MidiFixture::kMidiSlot);
    instrument.setFlag(instflag::NoMidiNoteOff, true);
    instrument.setHold(1);
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.midiNote(1, 0, note::Off);
    f.midiNote(2, 0, PlayerFixture::kNote + 1);
    f.start();
    f.runTicks(13);
    f.player->stop();
    const auto sent = f.sent();
    EXPECT_EQ(sent, (std::vector<Bytes>{noteOn(kNoteIndex), noteOn(kNoteIndex + 1)}));
}

// A live note sounds without a song playing. It uses the instrument's channel, not the track
// number, so track 2 still sends on 0x90, and note::Off sends the velocity-0 note-on.
TEST(PlayerMidi, LiveNotesPlayMidiInstrumentsWithoutASong) {
    MidiFixture f;
    f.activate();
    f.player->setCurrentModule(&f.module);
    f.player->queueLiveNote(PlayerFixture::kNote, 2, MidiFixture::kMidiSlot);
    ASSERT_TRUE(f.player->soundActive());
    EXPECT_FALSE(f.player->playing());
    f.runTicks(1);
    f.player->queueLiveNote(note::Off, 2, MidiFixture::kMidiSlot);
    f.runTicks(1);
    EXPECT_EQ(f.sent(), (std::vector<Bytes>{noteOn(kNoteIndex), noteOn(kNoteIndex, 0)}));
    f.player->setCurrentModule(nullptr);
}

// After two ticks only the note-on has been sent; the third tick ends the hold of 2 and sends the
// note-off.
TEST(PlayerMidi, HoldRunningOutSendsTheNoteOff) {
    MidiFixture f;
    f.module.instrument(MidiFixture::kMidiSlot).setHold(2);
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.start();
    f.runTicks(2);
    EXPECT_EQ(f.sent().size(), 1u);
    f.runTicks(1);
    EXPECT_EQ(f.sent().back(), noteOn(kNoteIndex, 0));
}

// sendSync 2 sends Start (0xFA) before the first clock, one 0xF8 per tick, and Stop (0xFC) on
// stop. sendSync 1 sends only the clocks.
TEST(PlayerMidi, SyncSendsClockEveryTickWithStartAndStop) {
    {
        MidiFixture f;
        f.playerSettings.sendSync = 2;
        f.start();
        f.runTicks(3);
        f.deliver();
        f.player->stop();
        EXPECT_EQ(f.sent(), (std::vector<Bytes>{{0xFA}, {0xF8}, {0xF8}, {0xF8}, {0xFC}}));
    }
    MidiFixture clockOnly;
    clockOnly.playerSettings.sendSync = 1;
    clockOnly.start();
    clockOnly.runTicks(2);
    clockOnly.player->stop();
    EXPECT_EQ(clockOnly.sent(), (std::vector<Bytes>{{0xF8}, {0xF8}}));
}

// By default a stop sends the note-off of the sounding note. With killNotesByAllNotesOff it sends
// All Notes Off (controller 0x7B) on all 16 channels instead, and the track forgets its note.
TEST(PlayerMidi, StopSilencesByNoteOffOrAllNotesOff) {
    {
        MidiFixture f;
        f.midiNote(0, 0, PlayerFixture::kNote);
        f.start();
        f.runTicks(1);
        f.deliver();
        f.system.clear();
        f.player->stop();
        EXPECT_EQ(f.sent(), std::vector<Bytes>{noteOn(kNoteIndex, 0)});
    }
    MidiFixture g;
    g.playerSettings.killNotesByAllNotesOff = true;
    g.midiNote(0, 0, PlayerFixture::kNote);
    g.start();
    g.runTicks(1);
    g.deliver();
    g.system.clear();
    g.player->stop();
    const auto sent = g.sent();
    ASSERT_EQ(sent.size(), 16u);
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        EXPECT_EQ(sent[channel], (Bytes{static_cast<std::uint8_t>(0xB0 | channel), 0x7B, 0x00}));
    EXPECT_EQ(g.player->trackState(0).midiNote, 0xFF);
}

// With one tick per line, each note-on is due at the frames of the ticks before it times 1000 over
// the mixing rate, in whole ms. deliver() advances 1 ms before each timer call, so tick 0, due at
// 0 ms, is seen at 1 ms; hence the max.
TEST(PlayerMidi, MessagesComeDueAtTheirTicksOffsetInTheFill) {
    MidiFixture f;
    f.song0().setTicksPerLine(1);
    for (int line = 0; line < 4; ++line)
        f.midiNote(line, 0, PlayerFixture::kNote + line);
    f.start();
    const std::uint32_t start = f.clock.nowMs();
    // One fill of 300 ms: four ticks, each at its own offset.
    std::vector<std::int32_t> buffer(11025 * 3 / 10);
    f.player->fill(buffer);
    f.deliver();
    std::vector<std::uint32_t> noteOnTimes;
    for (const auto& message : f.system.messages())
        if (message.bytes.size() == 3 && message.bytes[2] != 0)
            noteOnTimes.push_back(message.timeMs);
    ASSERT_GE(noteOnTimes.size(), 3u);
    const std::uint32_t rate = f.player->mixer().mixingRate();
    for (std::size_t tick = 0; tick < noteOnTimes.size(); ++tick) {
        const std::uint64_t frames = framesOfTicks(tick, f.player->mixer().framesPerTick(),
                                                   f.player->mixer().tickFraction());
        // Delivered by the first timer callback at or after the due time.
        const auto due = static_cast<std::uint32_t>(frames * 1000 / rate);
        EXPECT_EQ(noteOnTimes[tick] - start, std::max(due, 1u)) << tick;
    }
    EXPECT_GT(noteOnTimes[1], noteOnTimes[0]);
}

// Everything that could send MIDI is switched on: sync, all-notes-off on stop, and the GM flag.
// With a render and no scheduler no bytes appear, and no note-on is left pending.
TEST(PlayerMidi, RenderingSendsNoMidi) {
    MidiFixture f;
    f.playerSettings.sendSync = 2;
    f.playerSettings.killNotesByAllNotesOff = true;
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.activate();
    f.song0().setFlags(f.song0().flags() | songflag::GmCompatible); // quietly: no GM yet
    f.player->setEventScheduler(nullptr); // a render has no device and no event queue
    f.render();
    f.runTicks(8);
    f.player->stop();
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(f.midi->pendingNoteOns(), 0u);
}

// noteOn is called directly 100 times across 64 tracks. For i from 64 to 99 the call hits track i
// - 64 again and replaces its pending note, keeping the track's first position. The note argument
// reaches the wire unchanged, so track 5 ends up sending note 69.
TEST(PlayerMidi, ATracksLaterNoteOnInOneTickReplacesItsEarlierOne) {
    MidiFixture f;
    f.start();
    f.runTicks(1);
    TrackState state;
    state.volume = 64;
    const Instrument& instrument = f.module.instrument(MidiFixture::kMidiSlot);
    for (int i = 0; i < 100; ++i)
        f.midi->noteOn(i % 64, state, i, instrument);
    EXPECT_EQ(f.midi->pendingNoteOns(), 64u);
    f.midi->flushNoteOns();
    const auto sent = f.sent();
    ASSERT_EQ(sent.size(), 64u);
    // In the order the tracks first asked; tracks 0..35 asked twice.
    for (std::uint8_t track = 0; track < 64; ++track)
        EXPECT_EQ(sent[track], noteOn(track < 36 ? track + 64 : track));
}

TEST(PlayerMidi, EveryTrackWithLiveNotesAndRetriggersInOneTickSendsOneNoteOnEach) {
    // 64 MIDI tracks with a note on one line, retriggered on every tick by
    // both pages, and live notes on eight of them: up to four note-ons a
    // track in one tick, all collected inside fill, where the allocation
    // guard watches.
    MidiFixture f;
    // The block is widened to every track, with two command pages, so each track gets a retrigger
    // from both pages.
    f.block0().resize(16, Player::kTracks);
    f.block0().setPages(2);
    f.song0().setChannels(Player::kTracks);
    for (int track = 0; track < Player::kTracks; ++track) {
        f.midiNote(0, track, PlayerFixture::kNote);
        f.command(0, track, cmd::NoteDelayRetrigger, 0x01, 0);
        f.command(0, track, cmd::NoteDelayRetrigger, 0x01, 1);
    }
    f.start();
    constexpr std::uint8_t kLive = PlayerFixture::kNote + 24;
    for (std::uint32_t track = 0; track < Player::kLiveNotes; ++track)
        f.player->queueLiveNote(kLive, track, MidiFixture::kMidiSlot);
    f.runTicks(1);
    const auto sent = f.sent();
    const auto noteOns = std::count_if(sent.begin(), sent.end(), [](const Bytes& m) {
        return m.size() == 3 && m[0] == 0x90 && m[2] != 0;
    });
    // Exactly one note-on per track reaches the wire, despite up to four requests a track.
    EXPECT_EQ(noteOns, Player::kTracks);
    // The live notes were replaced within the tick: none starts (it would
    // come after its own note-off and never end).
    EXPECT_EQ(count(sent, noteOn(kLive - 1)), 0u);
    EXPECT_EQ(f.midi->pendingNoteOns(), 0u);
}

// The song's stored message 0 is queued twice, and both stay in transit until sent. Index 7 names
// no message and adds nothing.
TEST(PlayerMidi, StoredMessageGoesOutAndLeavesNothingInTransit) {
    MidiFixture f;
    auto message = std::make_unique<MidiMessage>();
    message->assign({0xF0, 0x43, 0x10, 0x4C, 0xF7});
    f.song0().appendMidiMessage(std::move(message));
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.start();
    f.runTicks(1);
    f.midi->sendSongMessage(0, f.player->trackState(0), 0);
    f.midi->sendSongMessage(0, f.player->trackState(0), 0); // the same message twice: no wait
    f.midi->sendSongMessage(0, f.player->trackState(0), 7); // no such message
    EXPECT_TRUE(f.midi->sendingLongMessage());
    EXPECT_EQ(f.output->songMessagesInTransit(), 2u);
    f.deliver();
    // waitUntilIdle waits for the sender thread. Afterwards nothing is in transit, and both copies
    // are among the recorded messages.
    ASSERT_TRUE(f.output->waitUntilIdle());
    EXPECT_FALSE(f.midi->sendingLongMessage());
    EXPECT_EQ(count(f.sent(), Bytes{0xF0, 0x43, 0x10, 0x4C, 0xF7}), 2u);
}

TEST(PlayerMidi, Command10SendsTheStoredMessageAnd0FF7WaitsForIt) {
    MidiFixture f;
    auto message = std::make_unique<MidiMessage>();
    message->assign({0xF0, 0x7D, 0x01, 0xF7});
    f.song0().appendMidiMessage(std::move(message));
    f.midiNote(0, 0, PlayerFixture::kNote);
    f.command(0, 0, 0x10, 0x00);
    f.command(1, 1, 0x0F, 0xF7);
    f.midiNote(2, 0, PlayerFixture::kNote + 1);
    f.system.holdLongMessages(true); // a slow device
    f.start();
    f.runTicks(6 * 5); // line 1 waits instead of moving on
    const Bytes sysex{0xF0, 0x7D, 0x01, 0xF7};
    f.deliver(); // the sender thread takes it from here
    for (int i = 0; i < 1000 && f.system.longMessagesInTransit() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The system-exclusive message goes out on the sender thread, so its
    // place against the note-on of the same tick is not fixed.
    EXPECT_THAT(f.sent(), ::testing::UnorderedElementsAre(noteOn(kNoteIndex), sysex));
    f.system.finishLongMessages();
    ASSERT_TRUE(f.output->waitUntilIdle());
    f.runTicks(6 * 3);
    EXPECT_EQ(f.sent().back(), noteOn(kNoteIndex + 1));
}

TEST(PlayerMidi, GmSystemOnFollowsTheSongFlagAndTheOption) {
    // These are the universal GM System On and Off messages, differing only in the byte after
    // 0x09.
    const Bytes on{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const Bytes off{0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7};
    {
        MidiFixture f;
        f.song0().setFlag(songflag::GmCompatible, true);
        f.start();
        f.player->stop();
        // gmOnSent(0) stays true across the stop, so the second start sends no second On.
        f.start(); // sent once per port
        ASSERT_TRUE(f.output->waitUntilIdle());
        EXPECT_EQ(f.sent(), std::vector<Bytes>{on});
        EXPECT_TRUE(f.output->gmOnSent(0));
        // Clearing the song flag alone sends GM Off, without any start or stop.
        f.song0().setFlag(songflag::GmCompatible, false);
        ASSERT_TRUE(f.output->waitUntilIdle());
        EXPECT_EQ(f.sent(), (std::vector<Bytes>{on, off}));
    }
    MidiFixture g;
    // With automaticGmOn false the song flag sends nothing; gmOn(nullptr, true) forces the message
    // and returns true.
    g.midiSettings.automaticGmOn = false;
    g.song0().setFlag(songflag::GmCompatible, true);
    g.start();
    EXPECT_TRUE(g.sent().empty());
    EXPECT_TRUE(g.output->gmOn(nullptr, true)); // forced
    ASSERT_TRUE(g.output->waitUntilIdle());
    EXPECT_EQ(g.sent(), std::vector<Bytes>{on});
}

// With the current module set, an instrument's routing change reopens ports at once: port 1
// replaces port 0. Channel 0 leaves no MIDI instrument, so every port closes.
TEST(PlayerMidi, RoutingChangesReopenThePortsInUse) {
    MidiFixture f;
    f.player->setCurrentModule(&f.module);
    f.activate();
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{0}));
    f.module.instrument(MidiFixture::kMidiSlot).setMidiPort(1);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1}));
    f.module.instrument(MidiFixture::kMidiSlot).setMidiChannel(0);
    EXPECT_TRUE(f.system.openDevices().empty());
    f.player->setCurrentModule(nullptr);
}

} // namespace
} // namespace sx::test
