#include "player/song_recorder.h"

#include "player/player.h"

#include "app/errors.h"
#include "files/module_file.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace sx {

namespace {

void putLE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void putBE(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}
void putText(std::vector<std::uint8_t>& out, std::size_t at, std::string_view text) {
    std::memcpy(out.data() + at, text.data(), text.size());
}

// An 80-bit extended number for a whole rate: exponent 16398 less the
// shifts that normalise the 16-bit mantissa.
void putExtendedRate(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t rate) {
    std::uint16_t mantissa = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(rate, 1, 65535));
    std::uint16_t exponent = 16398;
    while ((mantissa & 0x8000) == 0) {
        mantissa = static_cast<std::uint16_t>(mantissa << 1);
        --exponent;
    }
    putBE(out, at, exponent, 2);
    putBE(out, at + 2, mantissa, 2);
}

} // namespace

std::vector<std::uint8_t> SongRecorder::header(RecordFormat format, std::uint32_t channels,
                                               std::uint32_t bits, std::uint32_t rate) {
    const std::uint32_t frameBytes = channels * (bits == 16 ? 2 : 1);
    std::vector<std::uint8_t> out;
    switch (format) {
    case RecordFormat::Wave:
        out.assign(44, 0);
        putText(out, 0, "RIFF");
        putText(out, 8, "WAVEfmt ");
        putLE(out, 16, 16, 4);
        putLE(out, 20, 1, 2);
        putLE(out, 22, channels, 2);
        putLE(out, 24, rate & 0xFFFF, 2);
        putLE(out, 28, (rate * frameBytes) & 0xFFFFFF, 3);
        putLE(out, 32, frameBytes, 2);
        putLE(out, 34, bits, 2);
        putText(out, 36, "data");
        break;
    case RecordFormat::Aiff:
        out.assign(54, 0);
        putText(out, 0, "FORM");
        putText(out, 8, "AIFFCOMM");
        putBE(out, 16, 18, 4);
        putBE(out, 20, channels, 2);
        putBE(out, 26, bits, 2);
        putExtendedRate(out, 28, rate);
        putText(out, 38, "SSND");
        break;
    case RecordFormat::Maud:
        out.assign(60, 0);
        putText(out, 0, "FORM");
        putText(out, 8, "MAUDMHDR");
        putBE(out, 16, 32, 4);
        putBE(out, 24, bits, 2);
        putBE(out, 26, bits, 2);
        putBE(out, 30, rate & 0xFFFF, 2); // clock frequency: low 16 bits of a u32
        putBE(out, 32, 1, 2);
        putBE(out, 34, channels == 2 ? 1 : 0, 2);
        putBE(out, 36, channels, 2);
        putText(out, 52, "MDAT");
        break;
    case RecordFormat::Raw:
        if (bits == 16) out.assign({'R', 'a', 'w', '1', '6', 'B', 'i', 't'});
        break;
    }
    return out;
}

void SongRecorder::patchHeader(RecordFormat format, std::span<std::uint8_t> header,
                               std::uint32_t channels, std::uint32_t bits, std::uint64_t dataBytes,
                               std::uint64_t totalBytes) {
    const auto d = static_cast<std::uint32_t>(dataBytes);
    const auto t = static_cast<std::uint32_t>(totalBytes);
    const std::uint32_t sampleBytes = bits == 16 ? 2 : 1;
    const std::uint32_t frameBytes = channels * sampleBytes;
    switch (format) {
    case RecordFormat::Wave:
        for (int i = 0; i < 4; ++i) {
            header[40 + i] = static_cast<std::uint8_t>(d >> (8 * i));
            header[4 + i] = static_cast<std::uint8_t>((t - 8) >> (8 * i));
        }
        break;
    case RecordFormat::Aiff:
        putBE(header, 42, d + 8, 4);
        putBE(header, 22, frameBytes == 0 ? 0 : d / frameBytes, 4);
        putBE(header, 4, t - 8, 4);
        break;
    case RecordFormat::Maud:
        putBE(header, 56, d, 4);
        putBE(header, 20, d / sampleBytes, 4);
        putBE(header, 4, t - 8, 4);
        break;
    case RecordFormat::Raw:
        break;
    }
}

std::size_t SongRecorder::convert(std::span<std::int32_t> values, std::uint32_t bits,
                                  bool swapBytes, bool flipSign) {
    if (bits == 16) {
        auto* out = reinterpret_cast<std::uint8_t*>(values.data());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto word = static_cast<std::uint16_t>(std::clamp(values[i], -32768, 32767));
            const std::uint8_t low = static_cast<std::uint8_t>(word & 0xFF);
            const std::uint8_t high = static_cast<std::uint8_t>(word >> 8);
            out[2 * i] = swapBytes ? high : low;
            out[2 * i + 1] = swapBytes ? low : high;
        }
        return values.size() * 2;
    }
    auto* out = reinterpret_cast<std::uint8_t*>(values.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t clipped = std::clamp(values[i], -32768, 32767);
        auto byte = static_cast<std::uint8_t>(((clipped >> 8) & 0xFF) ^ 0x80);
        if (flipSign) byte ^= 0x80;
        out[i] = byte;
    }
    return values.size();
}

std::uint32_t SongRecorder::pauseMs(std::uint32_t channels, std::uint32_t rate,
                                    std::uint32_t speedPercent) {
    const std::uint64_t divisor = std::uint64_t{channels} * rate * speedPercent;
    return divisor == 0 ? 0 : static_cast<std::uint32_t>(409600000ULL / divisor);
}

RecordProgress SongRecorder::record(Module& module, std::string_view path,
                                    const RecordSettings& settings,
                                    const std::function<bool(const RecordProgress&)>& onBlock) {
    const Song& song = module.currentSong();
    RecordProgress progress;
    progress.channels = song.flag(songflag::Stereo) ? 2 : 1;
    progress.bits = settings.bits == 8 ? 8 : 16;

    ModuleFile file;
    OpenForWriting how;
    how.skipOverwriteCheck = !settings.askBeforeOverwriting;
    file.openWrite(path, how);
    player_.play({.module = &module,
                  .continuePlaying = settings.continuePlaying,
                  .blockMode = settings.blockMode,
                  .render = true});
    // Stops the player on every way out of this function.
    struct StopGuard {
        Player& player;
        ~StopGuard() {
            if (player.soundActive()) player.stop();
        }
    } stopGuard{player_};

    progress.rate = player_.mixingRate();
    std::vector<std::uint8_t> head =
        header(settings.format, progress.channels, progress.bits, progress.rate);
    file.write(head);
    progress.totalBytes = head.size();

    const bool swapBytes = settings.format != RecordFormat::Wave;
    const bool flipSign = settings.format == RecordFormat::Aiff;
    const auto pauseNow = [&] {
        const std::uint32_t speed =
            settings.currentSpeed ? settings.currentSpeed() : settings.speedPercent;
        return speed == 0 ? 0
                          : pauseMs(progress.channels, progress.rate,
                                    std::clamp<std::uint32_t>(speed, 10, 1000));
    };
    std::vector<std::int32_t> block(kBlockValues);
    const std::uint32_t blockFrames = kBlockValues / progress.channels;
    std::uint64_t frames = 0;

    stopRequest_ = false;
    for (;;) {
        player_.fill(block);
        std::uint32_t valid = blockFrames;
        if (const auto end = player_.takeEndOffset()) {
            valid = std::min(valid, *end);
            progress.songEnded = true;
        } else if (player_.finished() || !player_.playing()) {
            progress.songEnded = true;
        }
        bool limitReached = false;
        if (settings.maxFrames != 0 && frames + valid >= settings.maxFrames) {
            valid = static_cast<std::uint32_t>(settings.maxFrames - frames);
            limitReached = true;
        }
        const std::size_t bytes =
            convert(std::span(block.data(), std::size_t{valid} * progress.channels), progress.bits,
                    swapBytes, flipSign);
        file.write(std::span(reinterpret_cast<const std::uint8_t*>(block.data()), bytes));
        frames += valid;
        progress.dataBytes += bytes;
        progress.totalBytes += bytes;
        if (onBlock && !onBlock(progress)) break;
        if (progress.songEnded || limitReached) break;
        // Slept in short steps, so that STOP is not kept waiting by a long
        // pause (seconds at low speeds and rates).
        const auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseNow());
        while (!stopRequest_ && std::chrono::steady_clock::now() < wake)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), wake - std::chrono::steady_clock::now()));
        if (stopRequest_) break;
    }

    player_.stop();
    patchHeader(settings.format, head, progress.channels, progress.bits, progress.dataBytes,
                progress.totalBytes);
    file.seek(0);
    file.write(head);
    file.close();
    return progress;
}

} // namespace sx
