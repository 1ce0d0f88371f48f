/*
 * Renders a module through the player in blocks of the mixer's values and either stores them as a
 * sample file or hands them to a callback. playBlocks owns the loop: it starts the player and
 * calls the sink's begin once the mixing rate is known. It then fills blocks, trims the last one
 * where the song stops, repeats, fades out or reaches the frame limit, and passes each block to
 * the sink's write. record builds a sink that writes a header with empty sizes and then the
 * encoded blocks (or feeds a FLAC writer); afterwards it patches the sizes and rewrites the header
 * at offset 0. scan builds a sink that only reports the values, and timeSongEnd times a
 * plugin-free copy to find where a repeating song would start over.
 */
#include "player/song_recorder.h"

#include "player/player.h"
#include "player/record_encoding.h"

#include "app/errors.h"
#include "app/float_to_int.h"
#include "files/module_file.h"
#include "model/module.h"
#include "model/plugin_settings.h"
#include "model/song.h"
#include "samples/sound_library.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace sx {

namespace {

// Stores the low `bytes` bytes of value lowest first: 0x1234 with 2 bytes gives 34 12.
void putLE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Stores them highest first: 0x1234 with 2 bytes gives 12 34. It takes a span, so both the header
// vectors and the spans patchHeader receives can use it.
void putBE(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}
// Copies the text without a terminating zero; nothing grows the vector, so it must already hold at
// + size bytes.
void putText(std::vector<std::uint8_t>& out, std::size_t at, std::string_view text) {
    std::memcpy(out.data() + at, text.data(), text.size());
}

// An 80-bit extended number for a whole rate: a 32-bit mantissa normalised
// by shifts, each taken off the exponent 16414. Rates below 65536 give the
// bytes of the classic 16-bit form (exponent 16398 less the shifts).
void putExtendedRate(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t rate) {
    // Rate 0 is treated as 1 so that the loop ends: 1 takes 31 shifts, giving exponent 16383 and
    // mantissa 0x80000000.
    std::uint32_t mantissa = std::max<std::uint32_t>(rate, 1);
    std::uint16_t exponent = 16414;
    // Shifts until the top bit is set. For 44100 (0xAC44, 16 bits) that takes 16 shifts, giving
    // exponent 16398 and mantissa 0xAC440000.
    while ((mantissa & 0x80000000u) == 0) {
        mantissa <<= 1;
        --exponent;
    }
    // Only the top 32 bits of the 64-bit mantissa are written; the lower four bytes keep the zeros
    // the header was filled with.
    putBE(out, at, exponent, 2);
    putBE(out, at + 2, mantissa, 4);
}

constexpr std::uint32_t kWaveFloatTag = 3;
// 12 bytes of RIFF header, 26 of "fmt " with its 18-byte body, 12 of "fact" and 8 for the "data"
// chunk's id and size.
constexpr std::size_t kWaveFloatHeader = 58;

// Only width, byte order and sign are set here; record adds clipping and gain. For FLAC the byte
// order and sign go unused, since scaleToInt32 ignores them.
SampleEncoding encodingOf(RecordFormat format, std::uint32_t bits) {
    SampleEncoding encoding;
    encoding.bits = bits;
    // WAVE is little-endian; the others big-endian. 8-bit AIFF is signed.
    encoding.bigEndian = format != RecordFormat::Wave;
    encoding.unsignedBytes = format != RecordFormat::Aiff;
    return encoding;
}

} // namespace

std::uint64_t framesOfSeconds(double seconds, std::uint32_t rate) {
    // Thousands of years at any rate, and far from overflowing when a
    // start frame is added to it.
    constexpr std::uint64_t kMostFrames = std::uint64_t{1} << 53;
    // A negated comparison, so NaN, zero and negative times all give 0.
    if (!(seconds > 0) || rate == 0) return 0; // NaN too
    // A time too short for one whole frame still gives 1, and an endless product is held at
    // kMostFrames.
    return std::clamp<std::uint64_t>(saturatingCast<std::uint64_t>(seconds * rate), 1, kMostFrames);
}

bool recordFormatTakes(RecordFormat format, std::uint32_t bits) {
    switch (format) {
    case RecordFormat::Wave:
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case RecordFormat::Aiff:
    case RecordFormat::Flac:
        return bits == 8 || bits == 16 || bits == 24;
    case RecordFormat::Maud:
    case RecordFormat::Raw:
        return bits == 8 || bits == 16;
    }
    // Reached only for a value outside the enumerators, such as one cast from a stored number.
    return false;
}

std::vector<std::uint8_t> SongRecorder::header(RecordFormat format, std::uint32_t channels,
                                               std::uint32_t bits, std::uint32_t rate) {
    // Example: stereo 16-bit gives 4 bytes per frame, and at 44100 Hz the byte rate written at
    // offset 28 is 176400.
    const std::uint32_t frameBytes = channels * (bits / 8);
    std::vector<std::uint8_t> out;
    switch (format) {
    case RecordFormat::Wave: {
        // Rates and byte rates fill their whole fields (48000 and 96000 Hz
        // do not fit the 16 and 24 bits the 8- and 16-bit headers used).
        // IEEE floats take the extended "fmt " chunk and a "fact" chunk.
        const bool floats = bits == 32;
        // Zero-filled, so every size field reads 0 until patchHeader fills it in after the
        // recording.
        out.assign(floats ? kWaveFloatHeader : 44, 0);
        putText(out, 0, "RIFF");
        putText(out, 8, "WAVEfmt ");
        // The "fmt " body is 18 bytes for floats, with a zero extension size at 36, and 16 bytes
        // for integers.
        putLE(out, 16, floats ? 18 : 16, 4);
        putLE(out, 20, floats ? kWaveFloatTag : 1, 2);
        putLE(out, 22, channels, 2);
        putLE(out, 24, rate, 4);
        putLE(out, 28, rate * frameBytes, 4);
        putLE(out, 32, frameBytes, 2);
        putLE(out, 34, bits, 2);
        if (floats) {
            putText(out, 38, "fact");
            // The "fact" body is the frame count at 46, patched later.
            putLE(out, 42, 4, 4);
            putText(out, 50, "data");
        } else {
            putText(out, 36, "data");
        }
        break;
    }
    case RecordFormat::Aiff:
        // The SSND size at 42 and the offset and block-size fields at 46 and 50 stay zero here;
        // the COMM frame count at 22 is patched later.
        out.assign(54, 0);
        putText(out, 0, "FORM");
        putText(out, 8, "AIFFCOMM");
        // The COMM body is 18 bytes: channels, frames, bits and the 10-byte rate.
        putBE(out, 16, 18, 4);
        putBE(out, 20, channels, 2);
        putBE(out, 26, bits, 2);
        putExtendedRate(out, 28, rate);
        putText(out, 38, "SSND");
        break;
    case RecordFormat::Maud:
        // The MHDR body is 32 bytes, 20 to 51; the sample count at 20 and the MDAT size at 56 are
        // patched later.
        out.assign(60, 0);
        putText(out, 0, "FORM");
        putText(out, 8, "MAUDMHDR");
        putBE(out, 16, 32, 4);
        putBE(out, 24, bits, 2);
        putBE(out, 26, bits, 2);
        putBE(out, 28, rate, 4); // clock frequency
        putBE(out, 32, 1, 2);
        putBE(out, 34, channels == 2 ? 1 : 0, 2);
        putBE(out, 36, channels, 2);
        putText(out, 52, "MDAT");
        break;
    case RecordFormat::Raw:
        // Only 16-bit raw files get this 8-byte tag; 8-bit raw files have no header at all.
        if (bits == 16) out.assign({'R', 'a', 'w', '1', '6', 'B', 'i', 't'});
        break;
    case RecordFormat::Flac:
        // The FLAC writer made in record writes its own stream header, so nothing is reserved
        // here.
        break;
    }
    return out;
}

void SongRecorder::patchHeader(RecordFormat format, std::span<std::uint8_t> header,
                               std::uint32_t channels, std::uint32_t bits, std::uint64_t dataBytes,
                               std::uint64_t totalBytes) {
    const auto d = static_cast<std::uint32_t>(dataBytes);
    const auto t = static_cast<std::uint32_t>(totalBytes);
    const std::uint32_t sampleBytes = bits / 8;
    const std::uint32_t frameBytes = channels * sampleBytes;
    // WAVE fields are little-endian; putLE takes a vector, so this lambda writes them into the
    // span.
    const auto le = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    switch (format) {
    case RecordFormat::Wave:
        // The header's length tells the float layout (58) from the integer one (44) without
        // looking at the bits.
        if (header.size() == kWaveFloatHeader) {
            le(54, d);
            le(46, frameBytes == 0 ? 0 : d / frameBytes); // "fact": frames
        } else {
            le(40, d);
        }
        // The RIFF size leaves out its own 8-byte id and size: a 44-byte header with 1000 data
        // bytes gives 1036.
        le(4, t - 8);
        break;
    case RecordFormat::Aiff:
        // The SSND size also counts its 8 bytes of offset and block size that precede the samples.
        putBE(header, 42, d + 8, 4);
        // Frames, not bytes: 1000 bytes of stereo 16-bit give 250.
        putBE(header, 22, frameBytes == 0 ? 0 : d / frameBytes, 4);
        putBE(header, 4, t - 8, 4);
        break;
    case RecordFormat::Maud:
        putBE(header, 56, d, 4);
        // Counts single samples over all channels: 1000 bytes of 16-bit give 500 whatever the
        // channel count.
        putBE(header, 20, d / sampleBytes, 4);
        putBE(header, 4, t - 8, 4);
        break;
    case RecordFormat::Raw:
    case RecordFormat::Flac:
        break;
    }
}

std::size_t SongRecorder::convert(std::span<std::int32_t> values, std::uint32_t bits,
                                  bool swapBytes, bool flipSign) {
    // Each value is read before its bytes are written, and the bytes never
    // reach past the values still to be read.
    const SampleEncoding encoding{bits == 16 ? 16u : 8u, swapBytes, !flipSign};
    encodeSamples(values, 1, encoding, 0, nullptr, reinterpret_cast<std::uint8_t*>(values.data()));
    // For 8 bits, 4096 values give 4096 bytes at the front of their own 16384-byte storage.
    return values.size() * encoding.bytes();
}

std::uint32_t SongRecorder::pauseMs(std::uint32_t channels, std::uint32_t rate,
                                    std::uint32_t speedPercent) {
    // Computed in 64 bits so that the product cannot overflow. For example, 2 channels at 44100 Hz
    // and 100% give 8820000, and 409600000 / 8820000 gives a pause of 46 ms.
    const std::uint64_t divisor = std::uint64_t{channels} * rate * speedPercent;
    return divisor == 0 ? 0 : static_cast<std::uint32_t>(409600000ULL / divisor);
}

RecordProgress SongRecorder::playBlocks(Module& module, const RecordSettings& settings,
                                        RecordProgress progress, const BlockSink& sink,
                                        const std::function<bool(const RecordProgress&)>& onBlock) {
    // With plugins a song that repeats ends at the tick that would start it
    // over, found by a pass that only times it, so that their tails ring on
    // past the end rather than the start of the next pass.
    std::optional<std::uint64_t> endTick;
    // Only a repeating song with plugins and no fade is timed; with a fade, or without plugins,
    // the player's repeat offset decides instead.
    if (settings.repeatPasses > 0 && settings.fadeSeconds <= 0 && !pluginUrisUsed(module).empty())
        endTick = timeSongEnd(module, settings);
    // With an end tick the pass count is given as 0, so that the tick alone ends the song.
    player_.play({.module = &module,
                  .continuePlaying = settings.continuePlaying,
                  .blockMode = settings.blockMode,
                  .render = true,
                  .repeatPasses = endTick ? 0 : settings.repeatPasses,
                  .endAtTick = endTick});
    // Stops the player on every way out of this function.
    struct StopGuard {
        Player& player;
        ~StopGuard() {
            // Checked so that an exit after the explicit stop below does not stop the player a
            // second time.
            if (player.soundActive()) player.stop();
        }
    } stopGuard{player_};

    // The rate is read only after play has started, and begin needs it for the header.
    progress.rate = player_.mixer().mixingRate();
    sink.begin(progress);
    const auto pauseNow = [&] {
        // Asked on every block, so a speed changed while recording applies from the next pause.
        const std::uint32_t speed =
            settings.currentSpeed ? settings.currentSpeed() : settings.speedPercent;
        // Speed 0 never pauses; any other speed is held within 10..1000 percent.
        return speed == 0 ? 0
                          : pauseMs(progress.channels, progress.rate,
                                    std::clamp<std::uint32_t>(speed, 10, 1000));
    };
    // Each fill gives kBlockValues interleaved values: 2048 frames in stereo, 4096 in mono.
    std::vector<std::int32_t> block(kBlockValues);
    const std::uint32_t blockFrames = kBlockValues / progress.channels;
    // Stays 0 when no fade was asked for, which makes a repeat end the recording at once.
    const std::uint64_t fadeFrames = framesOfSeconds(settings.fadeSeconds, progress.rate);
    std::optional<FadeOut> fade;
    std::uint64_t frames = 0;
    // After the song's end what plugins still sound is recorded until it
    // falls silent, at most kMaxTailSeconds.
    const bool tails = player_.pluginsRunning();
    // Set once the song has ended while plugins run: the frames of tail still allowed.
    std::optional<std::uint64_t> tailLeft;
    const auto songEnds = [&](bool& ended) {
        // A song that reaches the timed end tick counts as repeated, not as stopped by itself.
        progress.songEnded = !endTick;
        progress.end = endTick ? RecordEnd::SongRepeated : RecordEnd::SongStopped;
        if (tails)
            tailLeft = framesOfSeconds(kMaxTailSeconds, progress.rate);
        else
            ended = true;
    };

    stopRequest_ = false;
    for (;;) {
        player_.fill(block);
        std::uint32_t valid = blockFrames;
        bool ended = false;
        // Inside the tail a block counts only while something still sounds, and never beyond the
        // frames left.
        if (tailLeft) {
            // Silent: nothing beyond a few steps of 16 bits (about -78 dBFS;
            // echoes' arithmetic shifts never quite reach 0).
            if (std::all_of(block.begin(), block.end(),
                            [](std::int32_t v) { return v >= -kTailSilence && v <= kTailSilence; }))
                valid = 0;
            valid = static_cast<std::uint32_t>(std::min<std::uint64_t>(valid, *tailLeft));
            *tailLeft -= valid;
            // A silent block ends the tail with nothing written from it.
            ended = valid == 0 || *tailLeft == 0;
        } else if (const auto end = player_.takeEndOffset()) {
            // The song's end lies inside this block, at frame *end.
            songEnds(ended);
            // Without tails the block is cut at the end frame. With tails the whole block is kept
            // and the frames past the end come off the tail allowance: for a 2048-frame block
            // ending at 500, that is 1548 frames.
            if (ended)
                valid = std::min(valid, *end);
            else
                *tailLeft -=
                    std::min<std::uint64_t>(*tailLeft, blockFrames - std::min(*end, blockFrames));
        } else if (player_.finished() || !player_.playing()) {
            songEnds(ended);
        }
        // A repeat that lies beyond the frames kept is ignored.
        if (const auto repeat = player_.takeRepeatOffset(); repeat && *repeat <= valid) {
            if (fadeFrames == 0) {
                // The song would go on with what it already played: it ends here.
                valid = *repeat;
                progress.songEnded = false;
                ended = true;
                progress.end = RecordEnd::SongRepeated;
            } else {
                // The fade starts at the repeat's recording frame, and the song plays on under it.
                fade = FadeOut{frames + *repeat, fadeFrames};
            }
        }
        // Cut where the fade reaches silence. With frames at 10000, 2048 valid and a fade from
        // 9000 over 2000 frames, 1000 frames are kept.
        if (fade && !ended && frames + valid >= fade->start + fade->frames) {
            valid = static_cast<std::uint32_t>(fade->start + fade->frames - frames);
            ended = true;
            progress.end = RecordEnd::SongRepeated;
        }
        if (settings.maxFrames != 0 && frames + valid >= settings.maxFrames) {
            valid = static_cast<std::uint32_t>(settings.maxFrames - frames);
            // An end already decided keeps its reason; the limit only shortens the block further.
            if (!ended) progress.end = RecordEnd::FrameLimit;
            ended = true;
        }
        // Only the valid frames go to the sink; the rest of the block is dropped.
        const std::span values(block.data(), std::size_t{valid} * progress.channels);
        // write gets the recording frame of the block's first frame, which the fade's gain is
        // measured from.
        const std::size_t written = sink.write(values, frames, fade ? &*fade : nullptr);
        frames += valid;
        progress.dataBytes += written;
        progress.totalBytes += written;
        // The callback sees every block, the last one included, before the loop checks for the
        // end.
        if (onBlock && !onBlock(progress)) break;
        if (ended) break;
        // Slept in short steps, so that STOP is not kept waiting by a long
        // pause (seconds at low speeds and rates).
        const auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseNow());
        // Waits in steps of at most 20 ms, so a stop request waits no longer than one step.
        while (!stopRequest_ && std::chrono::steady_clock::now() < wake)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), wake - std::chrono::steady_clock::now()));
        if (stopRequest_) break;
    }
    // Stopped explicitly after the loop; the guard covers any exception thrown before this line.
    player_.stop();
    return progress;
}

RecordProgress SongRecorder::record(Module& module, std::string_view path,
                                    const RecordSettings& settings,
                                    const std::function<bool(const RecordProgress&)>& onBlock) {
    const Song& song = module.currentSong();
    RecordProgress progress;
    progress.channels = song.flag(songflag::Stereo) ? 2 : 1;
    progress.bits = settings.bits;
    // Checked before the file is opened, so an unsupported width leaves no file behind.
    if (!recordFormatTakes(settings.format, settings.bits))
        throw SX_Error_Misc("This file format cannot hold samples of that width.");

    ModuleFile file;
    OpenForWriting how;
    how.skipOverwriteCheck = !settings.askBeforeOverwriting;
    file.openWrite(path, how);

    const bool flac = settings.format == RecordFormat::Flac;
    SampleEncoding encoding = encodingOf(settings.format, progress.bits);
    encoding.softClip =
        settings.clipping == RecordClipping::Soft ||
        (settings.clipping == RecordClipping::AsSongAsks && song.flag(songflag::SoftClipping));
    encoding.gain = settings.gain;
    std::vector<std::uint8_t> head;
    std::unique_ptr<FlacStreamWriter> flacWriter;
    // Four bytes per value is the widest encoding (32-bit float), so any block fits.
    std::vector<std::uint8_t> bytes(kBlockValues * 4);
    // Only FLAC needs the widened 32-bit values.
    std::vector<std::int32_t> wide(flac ? kBlockValues : 0);

    BlockSink sink;
    sink.begin = [&](RecordProgress& started) {
        // Written with zero sizes; head is kept so it can be patched and written again at the end.
        head = header(settings.format, started.channels, started.bits, started.rate);
        file.write(head);
        started.totalBytes = head.size();
        // The FLAC writer needs the rate, which is known only once playing has started.
        if (flac)
            flacWriter = std::make_unique<FlacStreamWriter>(file, started.rate, started.channels,
                                                            started.bits);
    };
    sink.write = [&](std::span<const std::int32_t> values, std::uint64_t first,
                     const FadeOut* fading) -> std::size_t {
        if (flac) {
            scaleToInt32(values, progress.channels, encoding, first, fading, wide.data());
            flacWriter->write(std::span(wide.data(), values.size()));
            // Counts the uncompressed PCM bytes, so progress.frames() stays right for FLAC too.
            return values.size() * (progress.bits / 8);
        }
        encodeSamples(values, progress.channels, encoding, first, fading, bytes.data());
        const std::size_t written = values.size() * encoding.bytes();
        file.write(std::span(bytes.data(), written));
        return written;
    };
    // Exceptions from the file layer pass out of here, and the guard in playBlocks stops the
    // sound.
    progress = playBlocks(module, settings, progress, sink, onBlock);

    if (flac) {
        flacWriter->finish();
        // The compressed size, read back from the file, replaces the PCM count as the total.
        progress.totalBytes = file.size();
    } else {
        patchHeader(settings.format, head, progress.channels, progress.bits, progress.dataBytes,
                    progress.totalBytes);
        // The header goes back at offset 0 with its final sizes; its length is unchanged, so the
        // data after it is untouched.
        file.seek(0);
        file.write(head);
    }
    file.close();
    return progress;
}

std::optional<std::uint64_t> SongRecorder::timeSongEnd(const Module& module,
                                                       const RecordSettings& settings) {
    // A copy: the song's commands change what they play (tempo, pans), and
    // the render proper must begin as the song does.
    const std::unique_ptr<Module> copy = module.copy();
    // A separate player, so the recording player's state is left untouched by the timing pass.
    Player timing;
    timing.setSettingsReader([] {
        PlayerSettings fast;
        fast.frequency = 0; // ticks do not depend on the rate: the lowest is quickest
        return fast;
    });
    timing.play({.module = copy.get(),
                 .continuePlaying = settings.continuePlaying,
                 .blockMode = settings.blockMode,
                 .render = true,
                 .repeatPasses = settings.repeatPasses,
                 .withoutPlugins = true});
    std::vector<std::int32_t> block(kBlockValues);
    // Without a frame limit the timing pass runs at most a day's frames at 11025 Hz, which is
    // 952560000.
    const std::uint64_t limit =
        settings.maxFrames != 0 ? settings.maxFrames : framesOfSeconds(3600 * 24, 11025);
    const std::uint32_t channels = copy->currentSong().flag(songflag::Stereo) ? 2 : 1;
    // Frames advance by one block of the song's own channel count.
    for (std::uint64_t frames = 0; frames < limit; frames += kBlockValues / channels) {
        timing.fill(block);
        // Stops at the first repeat offset; repeatTick below then gives the tick to end at.
        if (timing.takeRepeatOffset()) break;
        // Checking stopRequest_ here lets STOP end the timing pass too.
        if (timing.finished() || !timing.playing() || stopRequest_) break;
    }
    timing.stop();
    return timing.repeatTick();
}

RecordProgress SongRecorder::scan(Module& module, const RecordSettings& settings,
                                  const ValuesSeen& onValues,
                                  const std::function<bool(const RecordProgress&)>& onBlock) {
    RecordProgress progress;
    progress.channels = module.currentSong().flag(songflag::Stereo) ? 2 : 1;
    progress.bits = settings.bits;
    BlockSink sink;
    // Nothing to set up: there is no header and no writer.
    sink.begin = [](RecordProgress&) {};
    sink.write = [&](std::span<const std::int32_t> values, std::uint64_t first,
                     const FadeOut* fading) -> std::size_t {
        onValues(values, progress.channels, first, fading);
        // Returns the bytes record would have written, so the progress matches a real recording.
        return values.size() * (progress.bits / 8);
    };
    return playBlocks(module, settings, progress, sink, onBlock);
}

} // namespace sx
