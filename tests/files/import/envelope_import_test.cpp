// Instrument envelopes from XM and IT files written here from the formats'
// descriptions, as the importers read them and as a render sounds: the
// level at chosen ticks follows the volume envelope within 1 dB, a key-off
// releases the sustain and fades, a loop keeps moving, the panning envelope
// moves the balance and the auto-vibrato bends the pitch by its depth.

#include "import_render.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sx::test {
namespace {

// ---- measuring a render tick by tick -----------------------------------

// Four periods of a 16-frame sine: at C-4 (8363 Hz) a 523 Hz tone.
std::vector<std::int8_t> loopedSine() {
    std::vector<std::int8_t> sine;
    for (int period = 0; period < 4; ++period)
        for (const std::int8_t value : sinePeriod(16))
            sine.push_back(value);
    return sine;
}
constexpr double kTone = 8363.0 / 16;

// ---- XM -----------------------------------------------------------------

struct XmEnvelopeSpec {
    std::vector<std::pair<int, int>> points; // tick, value 0..64
    std::uint8_t type = 0;                   // 1 on, 2 sustain, 4 loop
    std::uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
};

struct XmInstrumentSpec {
    XmEnvelopeSpec volume, panning;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    std::uint16_t fadeOut = 0;
};

// One channel at speed 6 and 125 BPM, one pattern of `rows` rows, one
// instrument whose one sample is a looped sine. Row 0 plays C-4; a key-off
// follows at `keyOffRow` when it is above 0.
std::vector<std::uint8_t> xmModule(const XmInstrumentSpec& spec, int rows, int keyOffRow = 0) {
    Bytes b;
    b.text("Extended Module: ", 17).text("envelopes", 20).u8(0x1A).text("tracker", 20);
    b.le16(0x0104).le32(276).le16(1).le16(0).le16(1).le16(1).le16(1).le16(1).le16(6).le16(125);
    b.fill(256); // orders: pattern 0
    std::vector<std::uint8_t> cells = {0x83, 49, 1};
    for (int row = 1; row < rows; ++row) {
        if (row == keyOffRow)
            cells.insert(cells.end(), {0x81, 97});
        else
            cells.push_back(0x80);
    }
    b.le32(9).u8(0).le16(static_cast<unsigned>(rows)).le16(static_cast<unsigned>(cells.size()));
    b.raw(cells);

    const std::size_t start = b.size();
    b.le32(263).text("enveloped", 22).u8(0).le16(1).le32(40).fill(96);
    for (const XmEnvelopeSpec* envelope : {&spec.volume, &spec.panning}) {
        const std::size_t points = b.size();
        for (const auto& [tick, value] : envelope->points)
            b.le16(static_cast<unsigned>(tick)).le16(static_cast<unsigned>(value));
        b.padTo(points + 48);
    }
    b.u8(static_cast<unsigned>(spec.volume.points.size()));
    b.u8(static_cast<unsigned>(spec.panning.points.size()));
    b.u8(spec.volume.sustain).u8(spec.volume.loopStart).u8(spec.volume.loopEnd);
    b.u8(spec.panning.sustain).u8(spec.panning.loopStart).u8(spec.panning.loopEnd);
    b.u8(spec.volume.type).u8(spec.panning.type);
    b.u8(spec.vibratoType).u8(spec.vibratoSweep).u8(spec.vibratoDepth).u8(spec.vibratoRate);
    b.le16(spec.fadeOut);
    b.padTo(start + 263);
    // 16-bit, so that the levels measured are the envelope's and not the
    // 8-bit mixing tables' rounding at low volumes.
    const std::vector<std::int8_t> sine = loopedSine();
    const auto bytes = static_cast<std::uint32_t>(sine.size() * 2);
    b.le32(bytes).le32(0).le32(bytes).u8(64).u8(0).u8(0x11).u8(128).u8(0).u8(0);
    b.text("sine", 22);
    int previous = 0;
    for (const std::int8_t value : sine) {
        b.le16(static_cast<std::uint16_t>(value * 256 - previous));
        previous = value * 256;
    }
    return b.data();
}

constexpr std::uint8_t kOn = 1, kSustain = 2, kLoop = 4;

TEST(EnvelopeImport, XmInstrumentFieldsBecomeTheSlotsEnvelopes) {
    SinkScope messages;
    XmInstrumentSpec spec;
    spec.volume = {{{0, 0}, {8, 64}, {16, 32}, {200, 32}}, kOn | kSustain | kLoop, 2, 1, 3};
    spec.panning = {{{0, 0}, {10, 64}}, kOn, 0, 0, 0};
    spec.vibratoType = 1;
    spec.vibratoSweep = 20;
    spec.vibratoDepth = 15;
    spec.vibratoRate = 40;
    spec.fadeOut = 0x800;
    const auto module = importBytes(xmModule(spec, 4), "test.xm");
    const InstrumentEnvelopes& e = module->instrument(0).envelopes();
    const std::vector<EnvelopePoint> volume(e.volume.points().begin(), e.volume.points().end());
    EXPECT_EQ(volume, (std::vector<EnvelopePoint>{{0, 0}, {8, 64}, {16, 32}, {200, 32}}));
    EXPECT_TRUE(e.volume.on());
    EXPECT_EQ(e.volume.sustain(), (EnvelopeSpan{true, 2, 2}));
    EXPECT_EQ(e.volume.loop(), (EnvelopeSpan{true, 1, 3}));
    const std::vector<EnvelopePoint> panning(e.panning.points().begin(), e.panning.points().end());
    EXPECT_EQ(panning, (std::vector<EnvelopePoint>{{0, -32}, {10, 32}}));
    EXPECT_FALSE(e.panning.sustain().on);
    EXPECT_FALSE(e.pitch.plays());
    EXPECT_EQ(e.vibrato, (AutoVibrato{VibratoWave::Square, 15, 40, 20}));
    EXPECT_EQ(e.fadeOut, 0x1000); // FastTracker's 32768 steps are our 65536
}

TEST(EnvelopeImport, XmVolumeEnvelopeShapesTheLevelAndAKeyOffFadesIt) {
    SinkScope messages;
    // Attack to full in 8 ticks, decay to half by tick 16, held there; on
    // key-off (row 10, tick 60) on down to 24 while the fade-out (0x800 of
    // FastTracker's 32768 a tick) takes the note to silence in 16 ticks.
    XmInstrumentSpec spec;
    spec.volume = {{{0, 0}, {8, 64}, {16, 32}, {24, 24}, {200, 24}}, kOn | kSustain, 2};
    spec.fadeOut = 0x800;
    auto module = importBytes(xmModule(spec, 16, 10), "test.xm");
    const Rendered rendered = renderSong(*module, 2.0);
    const double full = tickLevel(rendered, *module, 8);
    ASSERT_GT(full, 1000);
    const std::pair<int, double> expected[] = {
        {2, 16.0 / 64},
        {4, 32.0 / 64},
        {6, 48.0 / 64},
        {12, 48.0 / 64},
        {16, 0.5},
        {30, 0.5},
        {59, 0.5}, // held until the key-off
        {60, 0.5},
        {64, 28.0 / 64 * 0.75},
        {68, 24.0 / 64 * 0.5},
        {72, 24.0 / 64 * 0.25},
    };
    for (const auto& [tick, share] : expected)
        EXPECT_NEAR(decibels(tickLevel(rendered, *module, tick), full), decibels(share, 1), 1.0)
            << "tick " << tick;
    for (const int tick : {76, 77, 90})
        EXPECT_LT(tickLevel(rendered, *module, tick), full / 1000) << "tick " << tick;

    // The same instrument without its envelope plays at the envelope's full
    // level, and the key-off cuts it as FastTracker does.
    spec.volume.type = 0;
    auto plain = importBytes(xmModule(spec, 16, 10), "test.xm");
    const Rendered flat = renderSong(*plain, 2.0);
    EXPECT_NEAR(decibels(tickLevel(flat, *plain, 2), full), 0, 0.1);
    EXPECT_NEAR(decibels(tickLevel(flat, *plain, 59), full), 0, 0.1);
    EXPECT_LT(tickLevel(flat, *plain, 61), full / 1000);
}

TEST(EnvelopeImport, AnXmLoopingEnvelopeKeepsMoving) {
    SinkScope messages;
    // 32 → 8 → 32 over 8 ticks, looped: 12 dB of swing for as long as the
    // note sounds.
    XmInstrumentSpec spec;
    spec.volume = {{{0, 32}, {4, 8}, {8, 32}}, kOn | kLoop, 0, 0, 2};
    auto module = importBytes(xmModule(spec, 16), "test.xm");
    const Rendered rendered = renderSong(*module, 2.0);
    const double top = tickLevel(rendered, *module, 0);
    const double shape[8] = {32, 26, 20, 14, 8, 14, 20, 26};
    for (int tick = 0; tick < 90; ++tick)
        EXPECT_NEAR(decibels(tickLevel(rendered, *module, tick), top),
                    decibels(shape[tick % 8], 32), 1.0)
            << "tick " << tick;
}

TEST(EnvelopeImport, AnXmPanningEnvelopeMovesTheBalance) {
    SinkScope messages;
    // Hard left to hard right over 16 ticks.
    XmInstrumentSpec spec;
    spec.panning = {{{0, 0}, {16, 64}}, kOn};
    auto module = importBytes(xmModule(spec, 8), "test.xm");
    const Rendered rendered = renderSong(*module, 1.0);
    ASSERT_EQ(rendered.channels, 2);
    const auto balance = [&](int tick) {
        return decibels(tickLevel(rendered, *module, tick, 1),
                        tickLevel(rendered, *module, tick, 0));
    };
    EXPECT_LT(tickLevel(rendered, *module, 0, 1), tickLevel(rendered, *module, 0, 0) / 100);
    EXPECT_LT(balance(4), -3);
    EXPECT_NEAR(balance(8), 0, 0.5);
    EXPECT_GT(balance(12), 3);
    EXPECT_LT(tickLevel(rendered, *module, 20, 0), tickLevel(rendered, *module, 20, 1) / 100);
}

TEST(EnvelopeImport, XmAutoVibratoBendsThePitchByItsDepth) {
    SinkScope messages;
    // Depth 15 (of 1/64 semitone), a sine of 32 ticks a cycle, no sweep:
    // a quarter cycle in the pitch is 15/64 semitone up, three quarters in
    // as far down.
    XmInstrumentSpec spec;
    spec.vibratoDepth = 15;
    spec.vibratoRate = 8;
    auto module = importBytes(xmModule(spec, 8), "test.xm");
    const Rendered rendered = renderSong(*module, 1.0);
    const double rest = tickPitch(rendered, *module, 0);
    EXPECT_NEAR(rest, kTone, kTone * 0.003);
    const double bend = std::exp2(15.0 / 64 / 12) - 1;
    EXPECT_NEAR(tickPitch(rendered, *module, 8) / rest - 1, bend, bend * 0.1);
    EXPECT_NEAR(1 - tickPitch(rendered, *module, 24) / rest, 1 - 1 / (1 + bend), bend * 0.1);
    EXPECT_NEAR(tickPitch(rendered, *module, 16) / rest, 1, bend * 0.1);
}

// ---- IT -----------------------------------------------------------------

struct ItEnvelopeSpec {
    std::vector<std::pair<int, int>> points; // tick, value
    std::uint8_t flags = 0;                  // 1 on, 2 loop, 4 sustain loop
    std::uint8_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;
};

struct ItSpec {
    ItEnvelopeSpec volume, panning, pitch;
    std::uint16_t fadeOut = 0;
    std::uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0, vibratoType = 0;
};

// New instruments: one instrument playing sample 1 (a looped sine) for
// every note; C-5 on row 0 and a note-off on `noteOffRow` when above 0.
std::vector<std::uint8_t> itModule(const ItSpec& spec, int rows, int noteOffRow = 0) {
    Bytes b;
    b.text("IMPM", 4).text("envelopes", 26).u8(4).u8(16);
    b.le16(1).le16(1).le16(1).le16(1).le16(0x0214).le16(0x0214).le16(0x05).le16(0);
    b.u8(128).u8(128).u8(6).u8(125).u8(128).u8(0).le16(0).le32(0).le32(0);
    b.fill(64, 32).fill(64, 64).u8(0);
    const std::size_t tables = b.size();
    b.fill(12);

    b.putLe32(tables, static_cast<std::uint32_t>(b.size()));
    const std::size_t instrument = b.size();
    b.text("IMPI", 4).fill(16).le16(spec.fadeOut).padTo(instrument + 64);
    for (int note = 0; note < 120; ++note)
        b.u8(static_cast<unsigned>(note)).u8(1);
    for (const ItEnvelopeSpec* envelope : {&spec.volume, &spec.panning, &spec.pitch}) {
        const std::size_t at = b.size();
        b.u8(envelope->flags).u8(static_cast<unsigned>(envelope->points.size()));
        b.u8(envelope->loopBegin).u8(envelope->loopEnd);
        b.u8(envelope->sustainBegin).u8(envelope->sustainEnd);
        for (const auto& [tick, value] : envelope->points)
            b.u8(static_cast<std::uint8_t>(value)).le16(static_cast<unsigned>(tick));
        b.padTo(at + 82);
    }
    b.fill(4);

    b.putLe32(tables + 4, static_cast<std::uint32_t>(b.size()));
    const std::vector<std::int8_t> sine = loopedSine();
    const auto frames = static_cast<std::uint32_t>(sine.size());
    b.text("IMPS", 4).text("sine", 12).u8(0).u8(64).u8(0x11).u8(64).text("sine", 26);
    b.u8(0x01).u8(32).le32(frames).le32(0).le32(frames).le32(8363).le32(0).le32(0);
    b.le32(static_cast<std::uint32_t>(b.size() + 8));
    b.u8(spec.vibratoSpeed).u8(spec.vibratoDepth).u8(spec.vibratoRate).u8(spec.vibratoType);
    for (const std::int8_t value : sine)
        b.u8(static_cast<std::uint8_t>(value));

    b.putLe32(tables + 8, static_cast<std::uint32_t>(b.size()));
    std::vector<std::uint8_t> cells = {0x81, 0x03, 60, 1, 0x00};
    for (int row = 1; row < rows; ++row) {
        if (row == noteOffRow) cells.insert(cells.end(), {0x81, 0x01, 255});
        cells.push_back(0x00);
    }
    b.le16(static_cast<unsigned>(cells.size())).le16(static_cast<unsigned>(rows)).le32(0);
    b.raw(cells);
    return b.data();
}

TEST(EnvelopeImport, ItSustainLoopHoldsUntilTheNoteOffThenTheFadeEndsTheNote) {
    SinkScope messages;
    // Full for 4 ticks, then a sustain loop swinging 32 ↔ 16 every 4 ticks
    // until the note-off (row 8, tick 48), then the fade-out: 64 of IT's
    // 1024 a tick, silence in 16 ticks.
    ItSpec spec;
    spec.volume = {{{0, 64}, {4, 32}, {8, 16}, {12, 32}, {20, 32}}, 0x05, 0, 0, 1, 3};
    spec.fadeOut = 64;
    auto module = importBytes(itModule(spec, 16, 8), "test.it");
    const InstrumentEnvelopes& e = module->instrument(0).envelopes();
    EXPECT_EQ(e.volume.sustain(), (EnvelopeSpan{true, 1, 3}));
    EXPECT_EQ(e.fadeOut, 64 * 64);

    const Rendered rendered = renderSong(*module, 2.0);
    const double full = tickLevel(rendered, *module, 0);
    ASSERT_GT(full, 1000);
    // Held: ticks 4..11 go 32 → 16 → (32 again at 12 = 4 + 8).
    const std::pair<int, double> expected[] = {
        {2, 48.0 / 64}, {4, 0.5},   {6, 24.0 / 64}, {8, 0.25},       {10, 24.0 / 64},
        {12, 0.5},      {16, 0.25}, {44, 0.5},      {46, 24.0 / 64},
    };
    for (const auto& [tick, share] : expected)
        EXPECT_NEAR(decibels(tickLevel(rendered, *module, tick), full), decibels(share, 1), 1.0)
            << "tick " << tick;
    // After the note-off the envelope goes on (to its flat 32) while the
    // fade takes 1/16 a tick.
    const double released = tickLevel(rendered, *module, 56);
    EXPECT_NEAR(decibels(released, full), decibels(0.5 * (1 - 8.0 / 16), 1), 1.0);
    EXPECT_LT(tickLevel(rendered, *module, 65), full / 1000);
}

TEST(EnvelopeImport, ItFadeOutWithoutAVolumeEnvelopeStillFadesANoteOff) {
    SinkScope messages;
    ItSpec spec;
    spec.fadeOut = 128; // silence in 8 ticks
    auto module = importBytes(itModule(spec, 12, 4), "test.it");
    const Rendered rendered = renderSong(*module, 2.0);
    const double full = tickLevel(rendered, *module, 20);
    EXPECT_NEAR(decibels(tickLevel(rendered, *module, 28), full), decibels(0.5, 1), 1.0);
    EXPECT_LT(tickLevel(rendered, *module, 33), full / 1000);
}

TEST(EnvelopeImport, ItPitchEnvelopeAndSampleVibratoMoveThePitch) {
    SinkScope messages;
    // The pitch envelope holds +12 half semitones (6 up) for 8 ticks, then 0.
    ItSpec spec;
    spec.pitch = {{{0, 12}, {8, 12}, {9, 0}}, 0x01};
    auto module = importBytes(itModule(spec, 8), "test.it");
    Rendered rendered = renderSong(*module, 1.0);
    EXPECT_NEAR(tickPitch(rendered, *module, 4), kTone * std::exp2(0.5), kTone * 0.003);
    EXPECT_NEAR(tickPitch(rendered, *module, 12), kTone, kTone * 0.003);

    // A filter envelope in the pitch envelope's place moves the filter, not
    // the pitch.
    spec.pitch.flags = 0x81;
    auto filtered = importBytes(itModule(spec, 8), "test.it");
    EXPECT_TRUE(filtered->instrument(0).envelopes().pitchIsFilter);
    rendered = renderSong(*filtered, 1.0);
    EXPECT_NEAR(tickPitch(rendered, *filtered, 4), kTone, kTone * 0.003);

    // Sample vibrato: speed 16 (16 ticks a cycle), depth 64 (a semitone),
    // rate 64: the depth grows by 64/256 of a unit a tick, full after 256.
    spec = {};
    spec.vibratoSpeed = 16;
    spec.vibratoDepth = 64;
    spec.vibratoRate = 64;
    module = importBytes(itModule(spec, 64), "test.it");
    EXPECT_EQ(module->instrument(0).envelopes().vibrato,
              (AutoVibrato{VibratoWave::Sine, 64, 16, 256}));
    rendered = renderSong(*module, 8.0);
    const auto bendAt = [&](int tick) { return tickPitch(rendered, *module, tick) / kTone - 1; };
    const double semitone = std::exp2(1.0 / 12) - 1;
    EXPECT_NEAR(bendAt(256 + 4), semitone, semitone * 0.1); // a quarter cycle: the top
    EXPECT_NEAR(bendAt(256 + 12), 1 / (1 + semitone) - 1, semitone * 0.1);
    EXPECT_NEAR(bendAt(64 + 4), std::exp2(0.25 / 12) - 1, semitone * 0.1); // a quarter of the way
}

} // namespace
} // namespace sx::test
