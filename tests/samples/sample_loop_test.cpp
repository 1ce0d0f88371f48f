// Loops kept in sample files: a WAVE sampler chunk ("smpl") and AIFF
// markers with an instrument chunk's sustain loop are read into the
// instrument's loop and written back, so a sample keeps its loop through a
// save and a load, in our loader and in sox.

#include "sample_test_support.h"
#include "samples/sample_file.h"

#include <gtest/gtest.h>

#include <string>

namespace sx {
namespace {

using test::Bytes;
using test::TempDir;

// The loop as seen after a load. The defaulted == compares all four fields, so an expected {}
// means off, with start and length 0 and no ping-pong.
struct LoopSeen {
    bool on = false;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool pingPong = false;
    bool operator==(const LoopSeen&) const = default;
};

// Lets gtest print a mismatch readably, for example "on 10+20 ping-pong".
std::ostream& operator<<(std::ostream& out, const LoopSeen& loop) {
    return out << (loop.on ? "on " : "off ") << loop.start << "+" << loop.length
               << (loop.pingPong ? " ping-pong" : "");
}

// An instrument's loop as it plays: nothing when it is off.
LoopSeen loopOf(const Instrument& instrument) {
    // Returning {} makes a switched-off loop equal LoopSeen{}, whatever start and length are left
    // over.
    if (!instrument.flag(instflag::Loop)) return {};
    return {instrument.flag(instflag::Loop), instrument.loopStart(), instrument.loopLength(),
            instrument.flag(instflag::PingPong)};
}

// Loads into a slot that already has a ping-pong loop, so a file without a
// loop must switch it off.
LoopSeen loadLoop(const std::string& path) {
    Module module;
    module.setSampleData(0, test::randomSample(50, false, false, 9));
    // The 2+30 ping-pong loop set here means any other result, including {}, can only come from
    // the file.
    module.setLoop(0, 2, 30, true);
    module.instrument(0).setFlag(instflag::PingPong, true);
    loadSampleFile(module, 0, path, false);
    return loopOf(module.instrument(0));
}

// 100 frames of 8-bit mono WAVE, with `chunks` after the data.
Bytes waveWith(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    // Block align 1 and 8 bits make the 100 data bytes 100 frames. The RIFF size counts the WAVE
    // tag and everything after it.
    Bytes body;
    body.text("WAVE")
        .text("fmt ")
        .le32(16)
        .le16(1)
        .le16(1)
        .le32(8000)
        .le32(8000)
        .le16(1)
        .le16(8)
        .raw(before)
        .text("data")
        .le32(100)
        .zeros(100)
        .raw(after);
    Bytes file;
    file.text("RIFF").le32(static_cast<std::uint32_t>(body.data.size())).raw(body.data);
    return file;
}

Bytes samplerChunk(std::uint32_t loops, std::uint32_t type, std::uint32_t start,
                   std::uint32_t last) {
    Bytes b;
    // The size is 36 header bytes (28 zeros, the loop count and one more field) plus 24 per loop,
    // so one loop declares 60.
    b.text("smpl").le32(36 + 24 * loops).zeros(28).le32(loops).le32(0);
    for (std::uint32_t i = 0; i < loops; ++i)
        b.le32(i).le32(type).le32(start).le32(last).zeros(8);
    return b;
}

// 100 frames of 8-bit mono AIFF with `before` and `after` the sound data.
Bytes aiffWith(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    Bytes chunks;
    // COMM declares one channel, 100 frames and 8 bits before its rate field. SSND declares 108
    // bytes: the 8 bytes that precede the samples in AIFF, then 100 sample bytes.
    chunks.text("COMM")
        .be32(18)
        .be16(1)
        .be32(100)
        .be16(8)
        .be16(0x400B)
        .be16(0xFA00)
        .zeros(6)
        .raw(before)
        .text("SSND")
        .be32(108)
        .zeros(108)
        .raw(after);
    Bytes file;
    file.text("FORM")
        .be32(static_cast<std::uint32_t>(chunks.data.size() + 4))
        .text("AIFF")
        .raw(chunks.data);
    return file;
}

// Markers (id, position) with names of odd and even length.
Bytes markers(std::vector<std::pair<std::uint16_t, std::uint32_t>> list) {
    // Each entry is an id, a position, a count byte and the name, padded to an even length, so ids
    // 1 and 2 take 10 and 12 bytes.
    Bytes entries;
    for (const auto& [id, position] : list) {
        const std::string name = id % 2 ? "odd" : "even"; // 1+3 and 1+4+pad bytes
        entries.be16(id).be32(position).u8(static_cast<std::uint8_t>(name.size())).text(name);
        if (name.size() % 2 == 0) entries.u8(0);
    }
    Bytes b;
    // The size adds 2 for the marker count, so {1,5},{2,25} declares 24.
    b.text("MARK").be32(static_cast<std::uint32_t>(2 + entries.data.size()));
    b.be16(static_cast<std::uint16_t>(list.size())).raw(entries.data);
    return b;
}

Bytes instrumentChunk(std::int16_t playMode, std::uint16_t begin, std::uint16_t end) {
    Bytes b;
    // After the six note and velocity bytes and a zero gain comes the sustain loop: play mode,
    // begin marker id and end marker id. The six zeros leave the release loop empty, and 6+2+6+6
    // gives the size 20.
    b.text("INST").be32(20).u8(60).u8(0).u8(0).u8(127).u8(1).u8(127).be16(0);
    b.be16(static_cast<std::uint16_t>(playMode)).be16(begin).be16(end).zeros(6);
    return b;
}

// WAVE loop types 0 and 2 load forwards and type 1 as ping-pong. AIFF play mode 1 loads forwards
// and mode 2 as ping-pong, running from the begin marker's position to the end marker's. Bad
// bounds, a missing marker or a 2-byte MARK claiming 40 markers give no loop rather than an error,
// because loadLoop catches nothing.
TEST(SampleLoops, LoopsWrittenByHandLoadWhereverTheirChunksStand) {
    struct Case {
        const char* what;
        Bytes file;
        LoopSeen expected;
    };
    // An end of 500 on a 100-frame sample is cut to 90+10. In the second AIFF case INST stands
    // before MARK and names begin id 7 at 60 and end id 4 at 100, giving 60+40.
    const Case cases[] = {
        {"WAVE forwards, before the data",
         waveWith(samplerChunk(1, 0, 10, 29).data, {}),
         {true, 10, 20, false}},
        {"WAVE alternating, after the data",
         waveWith({}, samplerChunk(2, 1, 40, 99).data),
         {true, 40, 60, true}},
        {"WAVE backwards loops forwards",
         waveWith(samplerChunk(1, 2, 0, 9).data, {}),
         {true, 0, 10, false}},
        {"WAVE end past the sample is cut",
         waveWith(samplerChunk(1, 0, 90, 500).data, {}),
         {true, 90, 10, false}},
        {"WAVE end before start: no loop", waveWith(samplerChunk(1, 0, 50, 20).data, {}), {}},
        {"WAVE start past the sample: no loop",
         waveWith(samplerChunk(1, 0, 200, 300).data, {}),
         {}},
        {"WAVE sampler chunk without loops", waveWith(samplerChunk(0, 0, 0, 0).data, {}), {}},
        {"WAVE sampler chunk cut short at the end",
         waveWith({}, Bytes().text("smpl").le32(60).zeros(20).data),
         {}},
        {"AIFF forwards, markers before, instrument after",
         aiffWith(markers({{1, 5}, {2, 25}}).data, instrumentChunk(1, 1, 2).data),
         {true, 5, 20, false}},
        {"AIFF forwards and backwards, both after",
         aiffWith({}, Bytes()
                          .raw(instrumentChunk(2, 7, 4).data)
                          .raw(markers({{4, 100}, {7, 60}}).data)
                          .data),
         {true, 60, 40, true}},
        {"AIFF sustain loop off",
         aiffWith(markers({{1, 5}, {2, 25}}).data, instrumentChunk(0, 1, 2).data),
         {}},
        {"AIFF marker missing",
         aiffWith(markers({{1, 5}}).data, instrumentChunk(1, 1, 2).data),
         {}},
        {"AIFF markers the wrong way round",
         aiffWith(markers({{1, 50}, {2, 25}}).data, instrumentChunk(1, 1, 2).data),
         {}},
        {"AIFF marker count beyond the chunk",
         aiffWith(Bytes().text("MARK").be32(2).be16(40).data, instrumentChunk(1, 1, 2).data),
         {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name is rewritten for each case, since write truncates.
        EXPECT_EQ(loadLoop(dir.write("loop.bin", c.file.data)), c.expected);
    }
}

struct RoundTrip {
    SampleSaveFormat format;
    const char* name;
    bool stereo;
    bool sixteen;
    std::uint32_t start;
    std::uint32_t length;
    bool pingPong;
};

// All cases use 1000 frames. The loops cover the whole sample, a middle span, the last 4 frames
// ending at 1000, and a stereo 16-bit span.
const RoundTrip kRoundTrips[] = {
    {SampleSaveFormat::Wave, "a.wav", false, false, 0, 1000, false},
    {SampleSaveFormat::Wave, "b.wav", true, true, 123, 456, true},
    {SampleSaveFormat::Aiff, "a.aiff", false, false, 996, 4, true},
    {SampleSaveFormat::Aiff, "b.aiff", true, true, 10, 777, false},
};

void loopedModule(Module& module, const RoundTrip& c, unsigned seed) {
    module.setSampleData(0, test::randomSample(1000, c.stereo, c.sixteen, seed));
    module.instrument(0).setDefaultFrequency(22050);
    module.setLoop(0, c.start, c.length, true);
    module.instrument(0).setFlag(instflag::PingPong, c.pingPong);
}

TEST(SampleLoops, OurFilesKeepTheLoopThroughASaveAndALoad) {
    TempDir dir;
    unsigned seed = 1;
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        Module module;
        loopedModule(module, c, seed++);
        const std::string path = dir.file(c.name);
        saveSampleFile(module, 0, path, c.format);
        // The loop is checked through loadLoop, and the data and rate through a plain load into an
        // empty module.
        EXPECT_EQ(loadLoop(path), (LoopSeen{true, c.start, c.length, c.pingPong}));
        Module back;
        loadSampleFile(back, 0, path, false);
        EXPECT_TRUE(back.sampleData(0)->equals(*module.sampleData(0)));
        EXPECT_EQ(back.instrument(0).defaultFrequency(), 22050u);
    }
    // No loop: nothing is written and a load switches the loop off.
    Module plain;
    plain.setSampleData(0, test::randomSample(10, false, true, 5));
    saveSampleFile(plain, 0, dir.file("plain.wav"), SampleSaveFormat::Wave);
    // The expected size is 44 header bytes and 20 data bytes for 10 frames of 16-bit mono, leaving
    // no room for a sampler chunk.
    EXPECT_EQ(test::readFile(dir.file("plain.wav")).size(), 44u + 20u);
    EXPECT_EQ(loadLoop(dir.file("plain.wav")), LoopSeen{});
}

// sox reads the sound of every file we write with a loop, and reports the
// AIFF sustain loop we wrote (it says nothing of WAVE loops, and writes none:
// the hand-written files above stand in for them).
TEST(SampleLoops, SoxReadsOurFilesWithLoops) {
    if (!test::haveSox()) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    unsigned seed = 20;
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        Module module;
        loopedModule(module, c, seed++);
        const std::string path = dir.file(c.name);
        saveSampleFile(module, 0, path, c.format);
        int status = -1;
        const auto raw =
            test::runCommand("sox '" + path + "' -t raw -e signed -b 16 -L - 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(test::asInt16(raw), test::interleavedValues(*module.sampleData(0)));
        if (c.format != SampleSaveFormat::Aiff) continue;
        const auto report = test::runCommand("sox -V4 '" + path + "' -n 2>&1", &status);
        const std::string text(report.begin(), report.end());
        // Parses the number after the label that follows the first "Loop 0:" in the verbose
        // report. A missing label gives -1, and so does a missing "Loop 0:", because a search from
        // npos finds nothing.
        const auto field = [&](const std::string& name) -> long {
            const auto at = text.find(name, text.find("Loop 0:"));
            return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size()));
        };
        EXPECT_EQ(field("start:"), static_cast<long>(c.start)) << text;
        // The end expected is start plus length, for example 996+4 = 1000 for a.aiff.
        EXPECT_EQ(field("end:"), static_cast<long>(c.start + c.length)) << text;
    }
}

} // namespace
} // namespace sx
