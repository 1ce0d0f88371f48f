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

#include <cmath>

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
// which here plays two samples); a duplicate is cut, released or faded.
TEST(TrackerPlayback, DuplicateChecksEndTheTracksEarlierNotesOfTheInstrument) {
    SinkScope messages;
    struct Case {
        int check, action, second; // second note: C-5 again or G-5 (the other sample)
        double expected;           // the first note's share 4 ticks after the second
    };
    const Case cases[] = {
        {0, 0, kC5, 1.0},   // no check: both play
        {1, 0, kC5, 0.0},   // same note: cut
        {1, 0, kG5, 1.0},   // another note: plays on
        {2, 0, kG5, 1.0},   // another sample: plays on
        {3, 0, kG5, 0.0},   // the same instrument: cut
        {1, 1, kC5, 0.125}, // released: the envelope's 16 of 64, fading for 4 of 8 ticks
        {1, 2, kC5, 0.5},   // faded on its sustain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.check << " " << c.action << " " << c.second);
        ItSong song = oneSine();
        song.samples.push_back({sineSample(12)}); // G-5 and up: another sample, another tone
        ItInstrument instrument = heldThenFalling();
        instrument.newNoteAction = 1;
        instrument.duplicateCheck = static_cast<std::uint8_t>(c.check);
        instrument.duplicateAction = static_cast<std::uint8_t>(c.action);
        instrument.split = kG5;
        instrument.upperSample = 2;
        song.instruments = {instrument};
        // The second note is silent, so that the level is the first note's.
        song.cells = {{0, 0, kC5, 1}, {2, 0, c.second, 1, 0}};
        song.rows = 4;
        auto module = importIt(song);
        const Rendered r = renderSong(*module, 1.0);
        const int at = 2 * kSpeed + 4;
        EXPECT_NEAR(tickLevel(r, *module, at) / tickLevel(r, *module, 8), c.expected, 0.03);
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
TEST(TrackerPlayback, AVolumeEnvelopeThatRunsOutStartsTheFade) {
    SinkScope messages;
    ItSong song = oneSine();
    song.instruments[0].volume = {{{0, 64}, {4, 32}}, 0x01};
    song.instruments[0].fadeOut = 128; // 8 ticks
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

} // namespace
} // namespace sx::test
