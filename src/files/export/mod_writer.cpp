// MOD: the title, 31 instrument headers, the order list and a channel tag,
// patterns of 64 lines × channels × 4 bytes, then the samples as signed
// bytes. Big-endian.

#include "app/errors.h"
#include "files/export/byte_image.h"
#include "files/export/export_report.h"
#include "files/export/tracker_song.h"
#include "files/format_recognition.h"
#include "files/lzo_wrapper.h"
#include "files/pp20.h"
#include "model/song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace sx {

namespace {

constexpr std::size_t kTitleSize = 20;
constexpr std::size_t kNameSize = 22;
// The header always holds 31 instrument records; numbers past the song's instruments get blank
// records.
constexpr int kInstruments = 31;
constexpr std::size_t kOrders = 128;
constexpr int kDefaultSpeed = 6, kDefaultBpm = 125;
constexpr int kFirstPeriodNote = 25;
// Indexed by note minus kFirstPeriodNote. Every value fits in 12 bits, so its top 4 bits can share
// a byte with the instrument's high nibble.
constexpr std::array<std::uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Four channels give "M.K.", or "M!K!" above 64 patterns. Six give "6CHN" and twelve give "12CH".
std::string channelTag(int channels, std::size_t patterns) {
    if (channels == 4) return patterns > 64 ? "M!K!" : "M.K.";
    if (channels < 10) return std::to_string(channels) + "CHN";
    return std::to_string(channels) + "CH";
}

// The song's speed and tempo where the trackers start without them: on the
// first line of the first order (a pattern of its own when it plays again).
void setStartTiming(const TrackerSong& song, std::vector<TrackerPattern>& patterns,
                    std::vector<int>& orders, ExportReport& report) {
    // Both values go out as effect 0xF, one per cell. When the speed differs from 6 and the tempo
    // differs from 125 (and is at least 33), two free cells are needed.
    std::vector<TrackerEffect> needed;
    if (song.speed != kDefaultSpeed)
        needed.push_back({0xF, static_cast<std::uint8_t>(std::min(song.speed, 32))});
    if (song.bpm != kDefaultBpm) {
        if (song.bpm >= 33)
            needed.push_back({0xF, static_cast<std::uint8_t>(song.bpm)});
        else
            report.add({song.songIndex, std::nullopt, std::nullopt, std::nullopt},
                       "the tempo: MOD's lowest is 33 BPM");
    }
    // Nothing is written when both match the defaults, or when there is no order to hold them.
    if (needed.empty() || orders.empty()) return;
    const int first = orders.front();
    // When the first order's pattern plays again later, it is copied and only the first order
    // points at the copy, so a replay does not reset the timing.
    if (std::count(orders.begin(), orders.end(), first) > 1) {
        patterns.push_back(patterns[static_cast<std::size_t>(first)]);
        orders.front() = static_cast<int>(patterns.size() - 1);
    }
    TrackerPattern& pattern = patterns[static_cast<std::size_t>(orders.front())];
    for (const TrackerEffect& effect : needed) {
        bool placed = false;
        for (int channel = 0; channel < pattern.channels && !placed; ++channel) {
            TrackerCell& cell = pattern.cell(0, channel);
            if (!cell.effect) {
                cell.effect = effect;
                placed = true;
            }
        }
        if (!placed)
            report.add({song.songIndex, std::nullopt, 0, std::nullopt},
                       "the song's speed and tempo: no room on the first line");
    }
}

// Whether the image reads as a MOD: a title that begins as another kind of
// file does ("IMPM", "PP20", our "QXD3" or "SonorixCmpr0") makes the
// loader take it for that.
bool readsAsMod(std::span<const std::uint8_t> image) {
    // A PP20 or wrapper header is rejected before recognition. A recognizer error also counts as
    // not a MOD.
    if (hasPP20Magic(image) || hasWrapperMagic(image)) return false;
    try {
        return recognizeModule(image, "").kind == ModuleKind::Mod;
    } catch (const SX_Error&) {
        return false;
    }
}

} // namespace

std::vector<std::uint8_t> writeModImage(const TrackerSong& song, ExportReport& report) {
    // These are copies because setStartTiming may add a pattern and repoint the first order.
    std::vector<TrackerPattern> patterns = song.patterns;
    std::vector<int> orders = song.layout.orders;
    setStartTiming(song, patterns, orders, report);

    ByteImage image;
    image.text(ansiText(song.song->name() == "<unnamed>" ? "" : song.song->name()), kTitleSize);
    std::vector<std::vector<std::int16_t>> samples;
    for (int number = 1; number <= kInstruments; ++number) {
        const std::size_t index = static_cast<std::size_t>(number - 1);
        // A blank record has zero length and loop start, and loop length 1, the same pair a sample
        // without a loop gets. Its empty sample keeps the sample list in step with the headers.
        if (index >= song.instruments.numbers.size()) {
            image.zeros(kNameSize);
            image.be16(0);
            image.u8(0);
            image.u8(0);
            image.be16(0);
            image.be16(1);
            samples.emplace_back();
            continue;
        }
        const ExportInstrument& instrument = song.instruments.numbers[index];
        samples.push_back(scaledFrames(instrument, song.level.sampleGain));
        image.text(ansiText(instrument.name), kNameSize);
        // Lengths and loop points are in 2-byte words: 1000 frames give a length of 500.
        image.be16(static_cast<unsigned>(instrument.frames.size() / 2));
        // Only the low nibble is kept, so a negative finetune becomes its 4-bit two's complement:
        // -1 gives 15.
        image.u8(static_cast<unsigned>(instrument.finetune) & 15);
        image.u8(instrument.volume);
        // A loop shorter than 4 frames is written as no loop. The length is cut so the loop ends
        // at the sample's end: 1000 frames with a loop at 800 for 400 give start 400 and length
        // min(200, 100) = 100.
        if (instrument.loop && instrument.loopLength >= 4) {
            const std::uint32_t start = instrument.loopStart / 2;
            const std::uint32_t length = std::min<std::uint32_t>(
                instrument.loopLength / 2,
                static_cast<std::uint32_t>(instrument.frames.size() / 2) - start);
            image.be16(start);
            image.be16(length);
        } else {
            image.be16(0);
            image.be16(1);
        }
    }
    // The order count byte comes first, then a fixed 127, then all 128 order bytes, with unused
    // ones zero.
    image.u8(static_cast<unsigned>(orders.size()));
    image.u8(127);
    for (std::size_t order = 0; order < kOrders; ++order)
        image.u8(order < orders.size() ? static_cast<unsigned>(orders[order]) : 0);
    // The tag counts patterns after setStartTiming, which may have added one.
    image.text(channelTag(song.layout.channels, patterns.size()), 4);

    for (const TrackerPattern& pattern : patterns) {
        // Every pattern is written as 64 lines; lines past its rows become empty cells.
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < pattern.channels; ++channel) {
                const TrackerCell cell =
                    row < pattern.rows ? pattern.cell(row, channel) : TrackerCell{};
                unsigned period = 0;
                if (cell.note >= kFirstPeriodNote && cell.note < kFirstPeriodNote + 36)
                    period = kPeriods[static_cast<std::size_t>(cell.note - kFirstPeriodNote)];
                const unsigned effect = cell.effect ? cell.effect->effect & 15u : 0u;
                const unsigned parameter = cell.effect ? cell.effect->parameter : 0u;
                // Instrument 0x13 with period 856 (0x358) and effect 0xC gives the bytes 13 58 3C,
                // followed by the parameter.
                image.u8((cell.instrument & 0xF0u) | (period >> 8));
                image.u8(period & 0xFF);
                image.u8((cell.instrument & 0x0Fu) << 4 | effect);
                image.u8(parameter);
            }
        }
    }
    // Samples follow in header order, one byte per frame. Shifting (value + 128) right by 8 turns
    // 200 into 1 and 127 into 0. It turns 32767 into 128, which the clamp brings down to 127.
    for (const std::vector<std::int16_t>& frames : samples)
        for (const std::int16_t value : frames)
            // To 8 bits by rounding, without dither.
            image.u8(static_cast<std::uint8_t>(
                static_cast<std::int8_t>(std::clamp((value + 128) >> 8, -128, 127))));
    std::vector<std::uint8_t> bytes = image.take();
    // Only the title's first byte changes, so the rest of the layout stays as written.
    if (!readsAsMod(bytes)) {
        // Every such beginning is a capital letter; a small one reads as a MOD.
        if (bytes[0] >= 'A' && bytes[0] <= 'Z')
            bytes[0] = static_cast<std::uint8_t>(bytes[0] + 32);
        else
            bytes[0] = ' ';
        report.add({song.songIndex, std::nullopt, std::nullopt, std::nullopt},
                   "the song's name begins as another kind of file does: its first letter is "
                   "written differently");
    }
    return bytes;
}

} // namespace sx
