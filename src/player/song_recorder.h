#pragma once
// Renders a song or block through the player straight into a sample file:
// the mixer's fill is called in blocks of 4096 values, each block is
// converted to 8-bit or 16-bit PCM with "Normal" clipping and appended, and
// the header is patched with the final sizes when recording stops. A speed
// percentage paces the rendering (100 is real time; 0 renders as fast as
// the machine allows).

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

class Module;
class Player;

enum class RecordFormat : std::uint32_t { Wave = 0, Aiff = 1, Maud = 2, Raw = 3 };

struct RecordSettings {
    RecordFormat format = RecordFormat::Wave;
    std::uint32_t bits = 16;          // 8 or 16
    std::uint32_t speedPercent = 0;   // 10..1000; 0: no pacing
    std::uint64_t maxFrames = 0;      // 0: until the song ends
    bool blockMode = false;           // the current block instead of the song
    bool continuePlaying = false;     // from the current position
    bool askBeforeOverwriting = true; // the file layer asks before replacing a file
    // When set, asked before each pause instead of `speedPercent`: the
    // speed may change while recording (any thread may change it).
    std::function<std::uint32_t()> currentSpeed;
};

struct RecordProgress {
    std::uint64_t dataBytes = 0;
    std::uint64_t totalBytes = 0; // header included
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    bool songEnded = false;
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

    explicit SongRecorder(Player& player) : player_(player) {}

    // Records into `path` through the file layer (which asks before replacing
    // a file unless told not to). `onBlock` is called after every block
    // written; returning false stops the recording. File errors are the file
    // layer's; the player is stopped on every way out.
    RecordProgress record(Module& module, std::string_view path, const RecordSettings& settings,
                          const std::function<bool(const RecordProgress&)>& onBlock = {});
    // "STOP RECORDING": ends the loop after the block being made (any thread).
    void requestStop() { stopRequest_ = true; }

    // The header of a format for these properties (44, 54, 60, 8 or 0 bytes).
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
    Player& player_;
    std::atomic<bool> stopRequest_{false};
};

} // namespace sx
