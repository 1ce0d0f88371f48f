#pragma once
// Renders a song or block through the player straight into a sample file:
// the mixer's fill is called in blocks of 4096 values, each block is
// converted to PCM with "Normal" or soft clipping (8, 16 or 24 bits, or
// 32-bit floats that keep every value) and appended, and the header is patched
// with the final sizes when recording stops; FLAC goes through the sound
// library. A speed percentage paces the rendering (100 is real time; 0
// renders as fast as the machine allows).
//
// A recording ends when the song stops by itself ("Stop playing"), when it
// has played the part that repeats as often as asked (the player finds the
// line where it comes back in the same state; a fade-out may follow), at
// the frame limit, or on request.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

class Module;
class Player;
struct FadeOut;

// How 8-, 16- and 24-bit files treat values beyond full scale: as the song
// asks (soft clipping for songs with that flag, the imported ones; "Normal"
// for the others), or always one way.
enum class RecordClipping : std::uint32_t { AsSongAsks, Normal, Soft };

// "Record As Sample: File Format" (FLAC was added after the first four).
enum class RecordFormat : std::uint32_t { Wave = 0, Aiff = 1, Maud = 2, Raw = 3, Flac = 4 };

struct RecordSettings {
    RecordFormat format = RecordFormat::Wave;
    // 8 or 16; 24 in WAVE, AIFF and FLAC; 32 is IEEE float, in WAVE only.
    std::uint32_t bits = 16;
    std::uint32_t speedPercent = 0;   // 10..1000; 0: no pacing
    std::uint64_t maxFrames = 0;      // 0: until the song ends
    bool blockMode = false;           // the current block instead of the song
    bool continuePlaying = false;     // from the current position
    bool askBeforeOverwriting = true; // the file layer asks before replacing a file
    RecordClipping clipping = RecordClipping::AsSongAsks;
    // Ends the recording once the part of the song that repeats has played
    // this many times ("Stop at the end of the song": 1); 0 records on until
    // the song stops by itself or the frame limit.
    std::uint32_t repeatPasses = 0;
    // With repeatPasses: a song that repeats plays on for this long after
    // its last pass, fading out to silence; 0 ends it at once.
    double fadeSeconds = 0;
    // Every value is multiplied by this before it is written (a normalised
    // render); 1 writes the mixer's values as they are.
    double gain = 1.0;
    // When set, asked before each pause instead of `speedPercent`: the
    // speed may change while recording (any thread may change it).
    std::function<std::uint32_t()> currentSpeed;
};

// The settings of the "Record Song As Sample" dialog as the options hold
// them: file format, sample format (with "Playback: Resolution"), speed,
// "Stop at End of Song" with its passes, and the fade.
[[nodiscard]] RecordSettings recordSettingsFromOptions();

// The frames of `seconds` at `rate`, for maxFrames and the fade: 0 for no
// time (NaN included), at least one frame for any time above 0, and at most
// 2^53 frames (an endless time included).
[[nodiscard]] std::uint64_t framesOfSeconds(double seconds, std::uint32_t rate);

// Whether the recorder writes a format at that width.
[[nodiscard]] bool recordFormatTakes(RecordFormat format, std::uint32_t bits);

// Why a recording ended.
enum class RecordEnd {
    Requested,    // "STOP RECORDING", or the block callback said so
    SongStopped,  // the song stopped by itself ("Stop playing", command 0FFE)
    SongRepeated, // the repeating part has played as often as asked
    FrameLimit,   // maxFrames
};

struct RecordProgress {
    std::uint64_t dataBytes = 0;
    std::uint64_t totalBytes = 0; // header included
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    bool songEnded = false; // the song stopped by itself
    RecordEnd end = RecordEnd::Requested;
    [[nodiscard]] std::uint64_t frames() const {
        const std::uint64_t f = std::uint64_t{channels} * (bits / 8);
        return f == 0 ? 0 : dataBytes / f;
    }
    // Whole seconds recorded.
    [[nodiscard]] std::uint64_t seconds() const { return rate == 0 ? 0 : frames() / rate; }
};

class SongRecorder {
public:
    static constexpr std::size_t kBlockValues = 4096;
    // The longest plugins may ring on after the song's end.
    static constexpr double kMaxTailSeconds = 10;
    // A block after the end whose values all lie within this is silence.
    static constexpr std::int32_t kTailSilence = 4;

    explicit SongRecorder(Player& player) : player_(player) {}

    // Records into `path` through the file layer (which asks before replacing
    // a file unless told not to). `onBlock` is called after every block
    // written; returning false stops the recording. File errors are the file
    // layer's; the player is stopped on every way out.
    RecordProgress record(Module& module, std::string_view path, const RecordSettings& settings,
                          const std::function<bool(const RecordProgress&)>& onBlock = {});
    // What values a recording sees: each block of `values` (`channels`
    // interleaved, the mixer's scale) that it would write, the recording
    // frame it begins at and the fade in force (none: full level).
    using ValuesSeen =
        std::function<void(std::span<const std::int32_t> values, std::uint32_t channels,
                           std::uint64_t first, const FadeOut* fade)>;
    // Plays the song exactly as record() would, to its end, without a file:
    // the first pass of a normalised render. The song plays as it does, so
    // what its commands change in the module (tempo, pans) stays changed.
    RecordProgress scan(Module& module, const RecordSettings& settings, const ValuesSeen& onValues,
                        const std::function<bool(const RecordProgress&)>& onBlock = {});
    // "STOP RECORDING": ends the loop after the block being made (any thread).
    void requestStop() { stopRequest_ = true; }

    // The header of a format for these properties (WAVE 44, or 58 for
    // floats; AIFF 54; MAUD 60; raw 8 or 0; FLAC none: the library writes it).
    static std::vector<std::uint8_t> header(RecordFormat format, std::uint32_t channels,
                                            std::uint32_t bits, std::uint32_t rate);
    // Fills in the sizes: D data bytes, T total bytes.
    static void patchHeader(RecordFormat format, std::span<std::uint8_t> header,
                            std::uint32_t channels, std::uint32_t bits, std::uint64_t dataBytes,
                            std::uint64_t totalBytes);
    // Converts values in place to PCM with "Normal" clipping: 16-bit words
    // (byte-swapped to big-endian when asked) or unsigned 8-bit bytes (made
    // signed when asked). Returns the bytes of PCM at the start of `values`.
    static std::size_t convert(std::span<std::int32_t> values, std::uint32_t bits, bool swapBytes,
                               bool flipSign);
    // The pause after each block: 409600000 / (channels × rate × speed) ms.
    static std::uint32_t pauseMs(std::uint32_t channels, std::uint32_t rate,
                                 std::uint32_t speedPercent);

private:
    // Where the blocks of a recording go: begin once the rate is known,
    // then write each block; write returns the bytes it stored.
    struct BlockSink {
        std::function<void(RecordProgress& progress)> begin;
        std::function<std::size_t(std::span<const std::int32_t> values, std::uint64_t first,
                                  const FadeOut* fade)>
            write;
    };
    // Plays the song into the sink until it ends as the settings say.
    RecordProgress playBlocks(Module& module, const RecordSettings& settings,
                              RecordProgress progress, const BlockSink& sink,
                              const std::function<bool(const RecordProgress&)>& onBlock);

    // The tick at which a song of plugins that repeats is to end (a pass
    // that only times a copy of it); none when it does not come back.
    std::optional<std::uint64_t> timeSongEnd(const Module& module, const RecordSettings& settings);

    Player& player_;
    std::atomic<bool> stopRequest_{false};
};

} // namespace sx
