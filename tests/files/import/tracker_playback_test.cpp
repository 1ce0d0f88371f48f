// IT and XM files written here from the formats' descriptions, played and
// measured: what a new note does to the note it replaces (new-note actions)
// and to the track's earlier notes (duplicate checks), the notes in the
// background voices, the fade at a volume envelope's end, the commands the
// importers used to drop, and the note filter.

#include "import_render.h"
#include "import_test_support.h"
#include "tracker_song_writer.h"

#include "model/module.h"
#include "model/song.h"
#include "player/player.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sx::test {
namespace {

constexpr int kC5 = 60, kG5 = 67; // IT notes
// A 16-frame sine at the C5 speed of 8363 Hz, and the same at G-5.
constexpr double kLow = 8363.0 / 16;
const double kHigh = kLow * std::exp2(7.0 / 12);
constexpr int kSpeed = 6; // ticks per line

std::unique_ptr<Module> importIt(const ItSong& song) {
    return importBytes(itFile(song), "test.it");
}

ItSong oneSine() {
    ItSong song;
    song.samples = {{sineSample(16)}};
    return song;
}

// A volume envelope held at 64 on its sustain point (tick 2), then down to
// 16 at tick 6, and a fade-out of 128 (silence 8 ticks after it begins).
ItInstrument heldThenFalling() {
    ItInstrument instrument;
    instrument.volume = {{{0, 64}, {2, 64}, {6, 16}}, 0x05, 0, 0, 1, 1};
    instrument.fadeOut = 128;
    return instrument;
}

// The level of the tone at `hz` on a tick over its level on tick `before`.
double share(const Rendered& r, const Module& m, int tick, int before, double hz) {
    return toneLevel(r, m, tick, hz) / toneLevel(r, m, before, hz);
}

// ---- new-note actions, duplicate checks, background voices ---------------

// C-5 on row 0, G-5 on row 2 (tick 12): four ticks later the C-5 is gone
// (cut), plays on (continue), has left its sustain for the envelope's 16
// while fading for 4 of its 8 ticks (note off), or fades on its sustain
// (note fade); the G-5 plays at full level in every case.
TEST(TrackerPlayback, NewNoteActionsDecideWhatTheReplacedNoteDoes) {
    SinkScope messages;
    const std::pair<int, double> actions[] = {{0, 0.0}, {1, 1.0}, {2, 16.0 / 64 * 0.5}, {3, 0.5}};
    for (const auto& [action, expected] : actions) {
        SCOPED_TRACE(action);
        ItSong song = oneSine();
        song.instruments = {heldThenFalling()};
        song.instruments[0].newNoteAction = static_cast<std::uint8_t>(action);
        song.cells = {{0, 0, kC5, 1}, {2, 0, kG5, 1}};
        song.rows = 4;
        auto module = importIt(song);
        EXPECT_EQ(module->instrument(0).noteBehaviour().newNote,
                  static_cast<NewNoteAction>(action));
        const Rendered r = renderSong(*module, 1.0);
        const int at = 2 * kSpeed + 4;
        EXPECT_NEAR(share(r, *module, at, 8, kLow), expected, 0.03);
        EXPECT_NEAR(toneLevel(r, *module, at, kHigh), toneLevel(r, *module, 8, kLow),
                    toneLevel(r, *module, 8, kLow) * 0.05);
    }
}

// The earlier note (continued in the background) meets a new note of the
// same track: by the new instrument's check it is a duplicate when it
// plays the same note (note), sample (sample) or instrument (instrument,
// which here plays two samples); a duplicate is cut, released (the
// envelope's 16 of 64, fading 4 of its 8 ticks) or faded (on its
// sustain, 4 of 8 ticks), and any other plays on.
TEST(TrackerPlayback, DuplicateChecksEndTheTracksEarlierNotesOfTheInstrument) {
    SinkScope messages;
    constexpr double kByAction[] = {0.0, 16.0 / 64 * 0.5, 0.5};
    struct Case {
        int check, second; // the second note: C-5 again, or G-5 (the other sample)
        bool duplicate;
    };
    const Case cases[] = {
        {0, kC5, false}, {1, kC5, true}, {1, kG5, false}, {2, kC5, true},
        {2, kG5, false}, {3, kC5, true}, {3, kG5, true},
    };
    for (const Case& c : cases) {
        for (int action = 0; action < 3; ++action) {
            SCOPED_TRACE(testing::Message() << c.check << " " << action << " " << c.second);
            ItSong song = oneSine();
            song.samples.push_back({sineSample(12)});
            ItInstrument instrument = heldThenFalling();
            instrument.newNoteAction = 1;
            instrument.duplicateCheck = static_cast<std::uint8_t>(c.check);
            instrument.duplicateAction = static_cast<std::uint8_t>(action);
            instrument.split = kG5;
            instrument.upperSample = 2;
            song.instruments = {instrument};
            // The second note is silent, so that the level is the first note's.
            song.cells = {{0, 0, kC5, 1}, {2, 0, c.second, 1, 0}};
            song.rows = 4;
            auto module = importIt(song);
            const Rendered r = renderSong(*module, 1.0);
            const double expected = c.duplicate ? kByAction[action] : 1.0;
            EXPECT_NEAR(tickLevel(r, *module, 2 * kSpeed + 4) / tickLevel(r, *module, 8), expected,
                        0.03);
        }
    }
}

// Driving a player by hand: fills of whole ticks, the track's meter.
struct Playing {
    explicit Playing(Module& module) : module(module) {
        player.setSettingsReader([] {
            PlayerSettings settings;
            settings.frequency = 2; // 44100 Hz
            return settings;
        });
        player.setMetersWanted(true);
        player.play({.module = &module, .render = true});
    }
    ~Playing() { player.stop(); }
    // Plays up to the start of tick `tick` (from where it stands).
    void playTo(int tick) {
        const std::size_t frames = tickStart(module, tick) - done;
        std::vector<std::int32_t> out(frames * 2);
        player.fill(out);
        last = std::move(out);
        done += frames;
    }
    // The left and right levels of the last tick played.
    std::pair<double, double> lastLevels() const {
        double left = 0, right = 0;
        const std::size_t frames = last.size() / 2;
        for (std::size_t i = frames / 2; i < frames; ++i) {
            left += double(last[2 * i]) * last[2 * i];
            right += double(last[2 * i + 1]) * last[2 * i + 1];
        }
        return {std::sqrt(left / (frames / 2.0)), std::sqrt(right / (frames / 2.0))};
    }
    Module& module;
    Player player;
    std::size_t done = 0;
    std::vector<std::int32_t> last;
};

// A note continued in the background follows its track: the track's pan
// and volume (commands on later lines), its meter, its switch.
TEST(TrackerPlayback, BackgroundNotesKeepTheirTracksPanVolumeMeterAndSwitch) {
    SinkScope messages;
    ItSong song = oneSine();
    song.instruments[0].newNoteAction = 1;
    song.cells = {{0, 0, kC5, 1},
                  {1, 0, kG5, 1, 0}, // silent: what sounds is the background note
                  {2, 0, -1, 0, -1, 'X', 0xFF},
                  {3, 0, -1, 0, -1, 'M', 0x20}};
    song.rows = 8;
    auto module = importIt(song);
    Playing playing(*module);
    playing.playTo(kSpeed + 3);
    const auto [left, right] = playing.lastLevels();
    ASSERT_GT(left, 1000);
    EXPECT_NEAR(left, right, left * 0.02); // in the middle
    std::array<float, 2> meters{};
    playing.player.takeTrackLevels(meters);
    EXPECT_GT(meters[0], 0.3f); // the track's meter counts it
    EXPECT_EQ(playing.player.mixer().backgroundVoicesPlaying(), 1);

    playing.playTo(2 * kSpeed + 3); // panned hard right
    EXPECT_LT(playing.lastLevels().first, left * 0.01);
    const double full = playing.lastLevels().second;
    playing.playTo(3 * kSpeed + 3); // the track at half its volume
    EXPECT_NEAR(playing.lastLevels().second, full / 2, full * 0.02);

    playing.player.setTrackEnabled(0, false);
    playing.playTo(3 * kSpeed + 5);
    EXPECT_LT(playing.lastLevels().second, 1.0);
    EXPECT_EQ(playing.player.mixer().backgroundVoicesPlaying(), 0);
}

// IT fades a note whose volume envelope has run out (no loop, no sustain
// holding it) by its fade-out, and ends it at once when it ran out at 0;
// an XM envelope holds its last value.
// One sine whose volume envelope falls from 64 to 32 by tick `halfAt` and
// then runs out, with a fade-out of 128 (silence 8 ticks later).
ItSong halvingThenFading(int halfAt) {
    ItSong song = oneSine();
    song.instruments[0].volume = {{{0, 64}, {halfAt, 32}}, 0x01};
    song.instruments[0].fadeOut = 128;
    return song;
}

TEST(TrackerPlayback, AVolumeEnvelopeThatRunsOutStartsTheFade) {
    SinkScope messages;
    ItSong song = halvingThenFading(4);
    song.cells = {{0, 0, kC5, 1}};
    song.rows = 4;
    auto module = importIt(song);
    EXPECT_TRUE(module->instrument(0).envelopes().fadeAtEnd);
    const Rendered r = renderSong(*module, 1.0);
    const double full = tickLevel(r, *module, 0);
    EXPECT_NEAR(tickLevel(r, *module, 4) / full, 0.5, 0.02);
    EXPECT_NEAR(tickLevel(r, *module, 8) / full, 0.5 * 0.5, 0.02);
    EXPECT_LT(tickLevel(r, *module, 13), full / 1000);

    song.instruments[0].volume = {{{0, 64}, {4, 0}}, 0x01};
    auto ending = importIt(song);
    Playing playing(*ending);
    playing.playTo(3);
    EXPECT_FALSE(playing.player.mixer().voice(0).stopped());
    playing.playTo(6);
    EXPECT_TRUE(playing.player.mixer().voice(0).stopped());

    XmSong xm;
    xm.volumeEnvelope = {{0, 64}, {4, 32}};
    xm.fadeOut = 4096;
    xm.sample = sineSample(16);
    xm.cells = {{0, 49, 1}};
    xm.rows = 4;
    auto held = importBytes(xmFile(xm), "test.xm");
    const Rendered x = renderSong(*held, 1.0);
    EXPECT_NEAR(tickLevel(x, *held, 20) / tickLevel(x, *held, 0), 0.5, 0.02);
}

// A note on channel 4 rings on into an empty pattern (a block one track
// wide): its volume envelope and fade-out go on there, down to silence,
// instead of holding the level of the first pattern's last tick.
TEST(TrackerPlayback, EnvelopesGoOnPastANarrowerPattern) {
    SinkScope messages;
    ItSong song = halvingThenFading(8);
    song.cells = {{0, 3, kC5, 1}};
    song.rows = 1; // ticks 0..5
    song.nextRows = 8;
    auto module = importIt(song);
    const Song& imported = module->currentSong();
    ASSERT_EQ(imported.block(0)->tracks(), 4);
    ASSERT_EQ(imported.block(1)->tracks(), 1);
    const Rendered r = renderSong(*module, 1.0);
    const double full = tickLevel(r, *module, 0);
    EXPECT_NEAR(tickLevel(r, *module, 8) / full, 0.5, 0.02);
    EXPECT_NEAR(tickLevel(r, *module, 12) / full, 0.5 * 0.5, 0.02);
    EXPECT_LT(tickLevel(r, *module, 20), full / 1000);
}

// ---- the commands the importers used to drop ------------------------------

// The pan of a centred mono tone from the two sides' levels, -16..16 (our
// mixer scales the sides by 16 - pan and 16 + pan).
double panOf(const Rendered& r, const Module& m, int tick) {
    const double left = tickLevel(r, m, tick, 0), right = tickLevel(r, m, tick, 1);
    return 16 * (right - left) / (right + left);
}

struct TickValue {
    int tick;
    double value;
};

// A C-5 (or XM C-4) on row 0, the cells of a case from row 1 on (tick 6),
// measured tick by tick against tick 2 (level) or as they stand (pan).
struct CommandCase {
    const char* what;
    std::vector<ItCell> it; // cells after the first note (IT)
    std::vector<XmCell> xm; // or (XM)
    std::vector<TickValue> expected;
};

std::unique_ptr<Module> caseModule(const CommandCase& c) {
    if (!c.xm.empty()) {
        XmSong xm;
        xm.sample = sineSample(16);
        xm.cells = c.xm;
        xm.cells.push_back({0, 49, 1});
        return importBytes(xmFile(xm), "test.xm");
    }
    ItSong song = oneSine();
    song.cells = c.it;
    song.cells.push_back({0, 0, kC5, 1});
    return importIt(song);
}

// Track and master volume, their slides (every tick but the line's first,
// or once for the fine forms), tremor and retrigger with a volume change,
// as the formats count them: M and N in 64ths, V and W in 128ths of full,
// XM's G and H in 64ths; I on x ticks and off y (XM's T: x + 1 and y + 1);
// Q and R: every y ticks, here halving (x = 7).
TEST(TrackerPlayback, VolumeCommandsShapeTheLevelTickByTick) {
    SinkScope messages;
    const CommandCase cases[] = {
        {"M", {{1, 0, -1, 0, -1, 'M', 0x20}}, {}, {{8, 0.5}}},
        {"N", {{1, 0, -1, 0, -1, 'N', 0x04}}, {}, {{6, 1.0}, {9, 52.0 / 64}}},
        {"N fine", {{1, 0, -1, 0, -1, 'N', 0xF2}}, {}, {{6, 62.0 / 64}, {9, 62.0 / 64}}},
        {"V", {{1, 0, -1, 0, -1, 'V', 0x40}}, {}, {{8, 0.5}}},
        {"W", {{1, 0, -1, 0, -1, 'W', 0x08}}, {}, {{9, 104.0 / 128}}},
        {"I",
         {{1, 0, -1, 0, -1, 'I', 0x21}},
         {},
         {{6, 1}, {7, 1}, {8, 0}, {9, 1}, {10, 1}, {11, 0}}},
        {"Q", {{1, 0, -1, 0, -1, 'Q', 0x73}}, {}, {{7, 1}, {8, 0.5}, {10, 0.5}, {11, 0.25}}},
        {"G", {}, {{1, 0, 0, 0, 0x10, 0x20}}, {{8, 0.5}}},
        {"H", {}, {{1, 0, 0, 0, 0x11, 0x02}}, {{9, 116.0 / 128}}},
        {"T", {}, {{1, 0, 0, 0, 0x1D, 0x10}}, {{6, 1}, {7, 1}, {8, 0}, {9, 1}}},
        {"R", {}, {{1, 0, 0, 0, 0x1B, 0x73}}, {{7, 1}, {8, 0.5}, {11, 0.25}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = caseModule(c);
        const Rendered r = renderSong(*module, 0.5);
        const double full = tickLevel(r, *module, 2);
        ASSERT_GT(full, 1000);
        for (const auto& [tick, share] : c.expected)
            EXPECT_NEAR(tickLevel(r, *module, tick) / full, share, 0.02) << "tick " << tick;
    }
}

// Pan slides (IT: P0x right and Px0 left by x of 64, PFx and PxF once;
// XM: Px0 right and P0y left by 256ths, the volume column's Dx and Ex),
// surround (the middle for us) and panbrello (speed 8: 8 ticks a cycle,
// depth 8: 8 of our 16 steps at its peak).
TEST(TrackerPlayback, PanCommandsMoveTheBalance) {
    SinkScope messages;
    const CommandCase cases[] = {
        {"P right", {{1, 0, -1, 0, -1, 'P', 0x04}}, {}, {{6, 0}, {7, 2}, {9, 6}}},
        {"P left", {{1, 0, -1, 0, -1, 'P', 0x20}}, {}, {{8, -2}, {9, -3}}},
        {"P fine", {{1, 0, -1, 0, -1, 'P', 0xF4}}, {}, {{6, 2}, {9, 2}}},
        {"S91",
         {{1, 0, -1, 0, -1, 'X', 0x00}, {2, 0, -1, 0, -1, 'S', 0x91}},
         {},
         {{8, -16}, {13, 0}}},
        {"Y",
         {{1, 0, -1, 0, -1, 'Y', 0x88}, {2, 0, -1, 0, -1, 'Y', 0x00}},
         {},
         {{6, 0}, {7, 6}, {8, 8}, {11, -6}, {12, -8}}},
        {"XM P", {}, {{1, 0, 0, 0, 0x19, 0x0F}}, {{7, -2}, {8, -4}, {9, -6}}},
        {"XM volume Dx", {}, {{1, 0, 0, 0xDF}}, {{7, -2}, {9, -6}}},
        {"XM volume Ex", {}, {{1, 0, 0, 0xE8}}, {{7, 1}, {9, 3}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = caseModule(c);
        const Rendered r = renderSong(*module, 0.5);
        for (const auto& [tick, pan] : c.expected)
            EXPECT_NEAR(panOf(r, *module, tick), pan, 0.3) << "tick " << tick;
    }
}

// The pitch of a tick over the note's own.
double bend(const Rendered& r, const Module& m, int tick) {
    return tickPitch(r, m, tick) / tickPitch(r, m, 2);
}

// The volume column's pitch slides (four units of E and F a step; with
// linear slides a unit is 1/16 semitone), portamento (its speeds 0, 1, 4,
// 8, ...) and vibrato depth; the fine vibrato a quarter as deep as H; a
// square vibrato at two pitches only; glissando in whole semitones.
TEST(TrackerPlayback, PitchCommandsOfTheVolumeColumnFineVibratoWaveformsGlissando) {
    SinkScope messages;
    const double quarter = std::exp2(0.25 / 12);
    const CommandCase slides[] = {
        {"up", {{1, 0, -1, 0, 116}}, {}, {{7, quarter}, {8, quarter * quarter}}},
        {"down", {{1, 0, -1, 0, 106}}, {}, {{8, 1 / (quarter * quarter)}}},
        {"portamento", {{1, 0, kG5, 0, 195}}, {}, {{6, 1}, {8, quarter * quarter}}},
    };
    for (const CommandCase& c : slides) {
        SCOPED_TRACE(c.what);
        auto module = caseModule(c);
        const Rendered r = renderSong(*module, 0.5);
        for (const auto& [tick, ratio] : c.expected)
            EXPECT_NEAR(bend(r, *module, tick), ratio, 0.002) << "tick " << tick;
    }

    // Vibratos: the widest bend over two lines of each.
    const auto widest = [](const std::vector<ItCell>& cells) {
        ItSong song = oneSine();
        song.cells = cells;
        if (cells.front().row != 0) song.cells.push_back({0, 0, kC5, 1});
        auto module = importIt(song);
        const Rendered r = renderSong(*module, 0.5);
        std::vector<double> bends;
        for (int tick = 6; tick < 18; ++tick)
            bends.push_back(bend(r, *module, tick) - 1);
        return bends;
    };
    const auto depth = [](const std::vector<double>& bends) {
        double most = 0;
        for (const double b : bends)
            most = std::max(most, std::abs(b));
        return most;
    };
    const double h = depth(widest({{1, 0, -1, 0, -1, 'H', 0x8F}, {2, 0, -1, 0, -1, 'H', 0}}));
    const double u = depth(widest({{1, 0, -1, 0, -1, 'U', 0x8F}, {2, 0, -1, 0, -1, 'U', 0}}));
    const double h9 = depth(widest({{1, 0, -1, 0, -1, 'H', 0x89}, {2, 0, -1, 0, -1, 'H', 0}}));
    // Depth 9 from the column (212), the speed from the H before it.
    const double column = depth(widest({{1, 0, -1, 0, -1, 'H', 0x81}, {2, 0, -1, 0, 212}}));
    EXPECT_GT(h, 0.02);
    EXPECT_NEAR(u / h, 0.25, 0.05);
    EXPECT_NEAR(column, h9, h9 * 0.1);
    const auto square = widest(
        {{0, 0, kC5, 1, -1, 'S', 0x32}, {1, 0, -1, 0, -1, 'H', 0x84}, {2, 0, -1, 0, -1, 'H', 0}});
    const double top = *std::max_element(square.begin(), square.end());
    const double bottom = *std::min_element(square.begin(), square.end());
    EXPECT_GT(top, 0.01);
    EXPECT_LT(bottom, -0.01);
    for (const double b : square)
        EXPECT_LT(std::min(std::abs(b - top), std::abs(b - bottom)), 0.002)
            << "a square wave has no pitches between";

    // XM: E31 (glissando) and a portamento up a fifth: every tick's pitch a
    // whole number of semitones above the note.
    XmSong xm;
    xm.sample = sineSample(16);
    xm.cells = {{0, 49, 1}, {1, 0, 0, 0, 0xE, 0x31}, {2, 56, 0, 0, 0x3, 0x10}};
    auto gliding = importBytes(xmFile(xm), "test.xm");
    const Rendered r = renderSong(*gliding, 0.5);
    for (int tick = 13; tick < 18; ++tick) {
        const double steps = 12 * std::log2(bend(r, *gliding, tick));
        EXPECT_NEAR(steps, std::round(steps), 0.05) << "tick " << tick;
        EXPECT_GT(steps, 0.5);
    }
}

// When a note starts and from where: SDx delays the line's note by x ticks
// (the old note sounds until then), SAx gives O its high part (in frames,
// whatever the sample's width); XM's K releases the note on a tick and L
// moves its envelope; S7x sets the note's new-note action, acts on the
// track's background notes and switches the note's envelopes.
TEST(TrackerPlayback, NoteTimingAndEnvelopeCommands) {
    SinkScope messages;
    {
        ItSong song = oneSine();
        song.cells = {{0, 0, kC5, 1}, {1, 0, kG5, 1, -1, 'S', 0xD3}};
        auto module = importIt(song);
        const Rendered r = renderSong(*module, 0.5);
        const double full = toneLevel(r, *module, 2, kLow);
        EXPECT_NEAR(toneLevel(r, *module, 8, kLow), full, full * 0.05);
        EXPECT_LT(toneLevel(r, *module, 8, kHigh), full * 0.05);
        EXPECT_NEAR(toneLevel(r, *module, 10, kHigh), full, full * 0.05);
        EXPECT_LT(toneLevel(r, *module, 10, kLow), full * 0.05);
    }
    {
        // 65536 silent frames, then the sine: SA1 O00 starts on it.
        ItSong song;
        std::vector<std::int16_t> data(65536, 0);
        for (const std::int16_t v : sineSample(16, 500))
            data.push_back(v);
        song.samples = {{data, false}};
        song.cells = {{0, 0, kC5, 1, -1, 'S', 0xA1}, {2, 0, kC5, 1, -1, 'O', 0x00}};
        auto module = importIt(song);
        const Rendered r = renderSong(*module, 0.5);
        EXPECT_LT(tickLevel(r, *module, 2), 1.0); // SA alone moves nothing
        EXPECT_GT(tickLevel(r, *module, 14), 1000);
    }
    {
        XmSong xm;
        xm.volumeEnvelope = {{0, 64}, {16, 16}};
        xm.sustainPoint = 0;
        xm.sample = sineSample(16);
        xm.cells = {{0, 49, 1}, {1, 0, 0, 0, 0x14, 0x03}};
        auto released = importBytes(xmFile(xm), "test.xm");
        const Rendered r = renderSong(*released, 0.5);
        const double full = tickLevel(r, *released, 2);
        EXPECT_NEAR(tickLevel(r, *released, 8) / full, 1.0, 0.02); // held until tick 3
        EXPECT_NEAR(tickLevel(r, *released, 13) / full, (64 - 3 * 4.0) / 64, 0.02);

        xm.sustainPoint = -1;
        xm.cells = {{0, 49, 1}, {1, 0, 0, 0, 0x15, 0x10}};
        auto moved = importBytes(xmFile(xm), "test.xm");
        const Rendered m = renderSong(*moved, 0.5);
        EXPECT_NEAR(tickLevel(m, *moved, 7) / tickLevel(m, *moved, 0), 0.25, 0.02);
    }
    {
        ItSong song = oneSine();
        song.instruments = {heldThenFalling()};
        song.instruments[0].newNoteAction = 1;
        // S73: this note is cut by the next; S70 ends the earlier ones.
        song.cells = {{0, 0, kC5, 1, -1, 'S', 0x73},
                      {2, 0, kG5, 1, 0},
                      {4, 0, kC5, 1, 0},
                      {6, 0, -1, 0, -1, 'S', 0x70},
                      {1, 0, -1, 0, -1, 'S', 0x77}};
        song.instruments[0].volume = {{{0, 64}, {4, 16}}, 0x01};
        song.instruments[0].fadeOut = 0;
        song.rows = 8;
        auto module = importIt(song);
        const Rendered r = renderSong(*module, 1.0);
        const double full = tickLevel(r, *module, 0);
        EXPECT_NEAR(tickLevel(r, *module, 4) / full, 0.25, 0.02);
        EXPECT_NEAR(tickLevel(r, *module, 8) / full, 1.0, 0.02); // S77: no envelope
        EXPECT_LT(toneLevel(r, *module, 14, kLow), full * 0.02); // S73: cut
        // The G-5 (silent) went on under the C-5 on row 4 until S70.
        Playing playing(*module);
        playing.playTo(5 * kSpeed);
        EXPECT_EQ(playing.player.mixer().backgroundVoicesPlaying(), 1);
        playing.playTo(6 * kSpeed + 1);
        EXPECT_EQ(playing.player.mixer().backgroundVoicesPlaying(), 0);
    }
}

// ---- the note filter ------------------------------------------------------

// One loop of a 130 Hz and a 2091 Hz tone (at C-5) together.
std::vector<std::int16_t> twoTones() {
    std::vector<std::int16_t> out;
    for (int i = 0; i < 64; ++i)
        out.push_back(
            static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * i / 64) +
                                                  8000 * std::sin(2 * std::numbers::pi * i / 4))));
    return out;
}
constexpr double kBass = 8363.0 / 64, kTreble = 8363.0 / 4;

// Z00..Z7F set the cutoff (24 steps an octave from 131 Hz: Z20 is 330 Hz,
// Z60 2092 Hz), Z80..Z8F the resonance (peaking at the cutoff by up to
// 24 dB); Z7F without resonance is no filter at all. An instrument's own
// cutoff filters its notes from their start, and a filter envelope moves
// the cutoff: its top leaves it, its middle halves it, its bottom closes it.
TEST(TrackerPlayback, TheNoteFilterCutsAboveItsCutoff) {
    SinkScope messages;
    ItSong song;
    song.samples = {{twoTones()}};
    song.cells = {{0, 0, kC5, 1},
                  {1, 0, -1, 0, -1, 'Z', 0x20},
                  {2, 0, -1, 0, -1, 'Z', 0x60},
                  {3, 0, -1, 0, -1, 'Z', 0x8F},
                  {4, 0, -1, 0, -1, 'Z', 0x80},
                  {5, 0, -1, 0, -1, 'Z', 0x7F}};
    song.rows = 6;
    auto module = importIt(song);
    const Rendered r = renderSong(*module, 1.0);
    const auto treble = [&](int row) { return toneLevel(r, *module, row * kSpeed + 3, kTreble); };
    const auto bass = [&](int row) { return toneLevel(r, *module, row * kSpeed + 3, kBass); };
    const double open = treble(0);
    ASSERT_GT(open, 1000);
    EXPECT_LT(treble(1), open * 0.05); // 2.7 octaves above the cutoff
    EXPECT_NEAR(bass(1), bass(0), bass(0) * 0.05);
    EXPECT_NEAR(treble(2), open * std::sqrt(0.5), open * 0.1); // at the cutoff: Q 0.71
    EXPECT_NEAR(treble(3) / treble(2), std::pow(10.0, 120 * 24.0 / 128 / 20), 1.5);
    EXPECT_NEAR(treble(5), open, open * 0.02);
    Playing playing(*module);
    playing.playTo(4 * kSpeed + 2);
    EXPECT_TRUE(playing.player.mixer().voiceFiltered(0));
    playing.playTo(5 * kSpeed + 2);
    EXPECT_FALSE(playing.player.mixer().voiceFiltered(0));

    ItSong own;
    own.samples = {{twoTones()}};
    own.instruments[0].cutoff = 0x80 | 0x20;
    own.cells = {{0, 0, kC5, 1}};
    own.rows = 2;
    auto filtered = importIt(own);
    EXPECT_EQ(filtered->instrument(0).noteBehaviour().filterCutoff, 0x20);
    const Rendered f = renderSong(*filtered, 0.5);
    EXPECT_LT(toneLevel(f, *filtered, 2, kTreble), open * 0.05);

    // Cutoff 127 moved by the envelope: 5.1 kHz, 820 Hz at its middle
    // (tick 6), 131 Hz at its bottom (tick 12).
    own.instruments[0].cutoff = 0x80 | 0x7F;
    own.instruments[0].pitch = {{{0, 32}, {12, -32}}, 0x81};
    own.rows = 4;
    auto swept = importIt(own);
    const Rendered e = renderSong(*swept, 0.5);
    EXPECT_GT(toneLevel(e, *swept, 0, kTreble), open * 0.8);
    EXPECT_NEAR(toneLevel(e, *swept, 6, kTreble), open * 0.16, open * 0.06);
    EXPECT_LT(toneLevel(e, *swept, 13, kTreble), open * 0.02);
}

} // namespace
} // namespace sx::test
