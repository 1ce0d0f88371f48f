/*
 * Decodes compressed sound files into sample data through libsndfile, and streams FLAC output
 * through it. In both directions the library reads and writes a ModuleFile through virtual I/O
 * callbacks. A shared FileIo keeps the first exception any callback raises, and the caller
 * rethrows it after each library call returns. libraryFormatOf picks a format from the leading
 * bytes, and for bare MPEG frames also from the name. readLibrarySound decodes to interleaved
 * 16-bit values under a size budget, then splits them per channel; FlacStreamWriter expects
 * construction, any number of write calls, then finish.
 */
#include "samples/sound_library.h"

#include "app/errors.h"
#include "model/sample_data.h"
#include "samples/sample_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace sx {

namespace {

constexpr std::string_view kTwoChannels =
    "This sample contains more than two channels.\nSonorix only supports up to two channels.";
constexpr std::string_view kTooMuchSound =
    "The sample in file \"%s\" decodes to more sound than a file of its size can hold.";

// Decoded bytes allowed for a file: generous for real music (lossy files
// are about a tenth of their sound, FLAC about half), far below what a
// small crafted file could claim.
constexpr std::uint64_t kDecodedFloor = 64ull << 20;
// Example: a 1 MiB file may decode to 64 MiB plus 1024 MiB of 16-bit values before reading stops
// with kTooMuchSound.
constexpr std::uint64_t kDecodedPerFileByte = 1024;

// The file layer behind libsndfile's virtual I/O. The library is C: no
// exception may cross it, so the callbacks keep the first failure and the
// caller throws it once the library has returned.
struct FileIo {
    ModuleFile& file;
    std::exception_ptr failure;

    // Once a failure is kept, every later callback returns onFailure without running its action,
    // so only the first exception survives and the library sees every later call fail.
    template <typename Action> sf_count_t guarded(Action action, sf_count_t onFailure) {
        if (failure) return onFailure;
        try {
            return action();
        } catch (...) {
            failure = std::current_exception();
            return onFailure;
        }
    }
    // The exchange clears the kept failure while throwing it, so a later rethrow on the same state
    // does not throw it again.
    void rethrow() {
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

FileIo& io(void* user) {
    return *static_cast<FileIo*>(user);
}

sf_count_t ioLength(void* user) {
    FileIo& f = io(user);
    return f.guarded([&] { return static_cast<sf_count_t>(f.file.size()); }, -1);
}

// SEEK_SET leaves base at 0. Example: SEEK_END on a 1000-byte file with offset -10 seeks to 990,
// while a negative target returns -1 without moving.
sf_count_t ioSeek(sf_count_t offset, int whence, void* user) {
    FileIo& f = io(user);
    return f.guarded(
        [&]() -> sf_count_t {
            std::int64_t base = 0;
            if (whence == SEEK_CUR) base = static_cast<std::int64_t>(f.file.tell());
            if (whence == SEEK_END) base = static_cast<std::int64_t>(f.file.size());
            const std::int64_t target = base + offset;
            if (target < 0) return -1;
            f.file.seek(static_cast<std::uint64_t>(target));
            return target;
        },
        -1);
}

sf_count_t ioRead(void* into, sf_count_t count, void* user) {
    FileIo& f = io(user);
    if (count <= 0) return 0;
    return f.guarded(
        [&]() -> sf_count_t {
            // SX_EOF is caught here rather than in guarded, so reaching the end becomes a short
            // read of 0 and is not kept as a failure; other exceptions still are.
            try {
                return static_cast<sf_count_t>(f.file.read(
                    {static_cast<std::uint8_t*>(into), static_cast<std::size_t>(count)}));
            } catch (const SX_EOF&) {
                return 0; // the library sees the end of the file as a short read
            }
        },
        0);
}

sf_count_t ioWrite(const void* from, sf_count_t count, void* user) {
    FileIo& f = io(user);
    if (count <= 0) return 0;
    return f.guarded(
        [&]() -> sf_count_t {
            // Success reports the whole count as written.
            f.file.write({static_cast<const std::uint8_t*>(from), static_cast<std::size_t>(count)});
            return count;
        },
        0);
}

sf_count_t ioTell(void* user) {
    FileIo& f = io(user);
    return f.guarded([&] { return static_cast<sf_count_t>(f.file.tell()); }, -1);
}

SF_VIRTUAL_IO virtualIo() {
    return SF_VIRTUAL_IO{ioLength, ioSeek, ioRead, ioWrite, ioTell};
}

// The library's reason, fit for a message format (which reads '%').
std::string reasonOf(SNDFILE* handle) {
    // With a null handle the library gives the reason its last open failed, which is how the open
    // failures below use it.
    std::string reason = sf_strerror(handle);
    std::replace(reason.begin(), reason.end(), '%', ' ');
    return reason;
}

struct Closer {
    void operator()(SNDFILE* handle) const { sf_close(handle); }
};
using Handle = std::unique_ptr<SNDFILE, Closer>;

bool mpegFrameHeader(std::span<const std::uint8_t> head) {
    // Tests for the frame sync: all eight bits of the first byte and the top three bits of the
    // second set.
    return head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

bool endsWithMp3(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".mp3";
}

} // namespace

std::optional<LibraryFormat> libraryFormatOf(std::span<const std::uint8_t> head,
                                             std::string_view name) {
    const auto begins = [&](std::string_view magic) {
        return head.size() >= magic.size() &&
               std::memcmp(head.data(), magic.data(), magic.size()) == 0;
    };
    if (begins("fLaC")) return LibraryFormat::Flac;
    if (begins("OggS")) return LibraryFormat::OggVorbis; // Opus and Vorbis alike
    if (begins("ID3")) return LibraryFormat::Mp3;
    // Two sync bytes alone are a weak signature, so a bare MPEG frame counts only when the name
    // also ends in .mp3, in any case.
    if (mpegFrameHeader(head) && endsWithMp3(name)) return LibraryFormat::Mp3;
    return std::nullopt;
}

LibrarySound readLibrarySound(ModuleFile& file) {
    file.seek(0);
    FileIo state{file, nullptr};
    SF_VIRTUAL_IO calls = virtualIo();
    SF_INFO info{};
    Handle handle(sf_open_virtual(&calls, SFM_READ, &info, &state));
    // An I/O exception from the callbacks is thrown before the null-handle check, so it replaces
    // the library's own reason.
    state.rethrow();
    if (!handle)
        throw SX_Error_File(
            "The sample in file \"%s\" cannot be decoded: " + reasonOf(nullptr) + ".", file.name());
    if (info.channels > 2) throw SX_Error_File(kTwoChannels);
    if (info.channels < 1 || info.samplerate < 1)
        throw SX_Error_File("The sample in file \"%s\" cannot be decoded.", file.name());
    // Lossy decoders may overshoot full scale a little: clip rather than wrap.
    sf_command(handle.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const auto subtype = info.format & SF_FORMAT_SUBMASK;
    const bool eightBit = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
    const auto channels = static_cast<std::size_t>(info.channels);
    const std::uint64_t budgetBytes = kDecodedFloor + kDecodedPerFileByte * file.size();
    // Each frame takes channels * 2 bytes of 16-bit values, and the result never exceeds
    // kMaxSampleFrames. Example: 1088 MiB of budget for a stereo file allows 1088 MiB / 4 frames.
    const std::uint64_t budgetFrames =
        std::min<std::uint64_t>(budgetBytes / (channels * 2), kMaxSampleFrames);

    std::vector<std::int16_t> values;
    // The header's frame count is trusted for reserving only when it fits the budget, so a false
    // claim cannot force a huge allocation; the loop below counts the real frames.
    if (info.frames > 0 && static_cast<std::uint64_t>(info.frames) <= budgetFrames)
        values.reserve(static_cast<std::size_t>(info.frames) * channels);
    constexpr std::size_t kBlockFrames = 4096;
    std::vector<std::int16_t> block(kBlockFrames * channels);
    std::uint64_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(handle.get(), block.data(), kBlockFrames);
        state.rethrow();
        if (got <= 0) break;
        frames += static_cast<std::uint64_t>(got);
        // The budget is checked before the block is appended, so values never grow past it.
        if (frames > budgetFrames) throw SX_Error_File(kTooMuchSound, file.name());
        values.insert(values.end(), block.begin(),
                      block.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
    }
    // A read of 0 or less means either the end or an error; sf_error tells them apart after the
    // loop.
    if (sf_error(handle.get()) != SF_ERR_NO_ERROR)
        throw SX_Error_File(
            "The sample in file \"%s\" cannot be decoded: " + reasonOf(handle.get()) + ".",
            file.name());

    LibrarySound sound;
    sound.rate = static_cast<std::uint32_t>(info.samplerate);
    sound.data =
        std::make_unique<SampleData>(static_cast<std::uint32_t>(frames), channels == 2, !eightBit);
    for (std::size_t channel = 0; channel < channels; ++channel) {
        std::byte* out = sound.data->channelData(static_cast<int>(channel));
        for (std::uint64_t f = 0; f < frames; ++f) {
            const std::int16_t value = values[static_cast<std::size_t>(f) * channels + channel];
            if (eightBit) {
                // Eight-bit data keeps only the high byte of each decoded value, e.g. 0x1234 gives
                // 0x12.
                out[f] = static_cast<std::byte>(static_cast<std::uint16_t>(value) >> 8);
            } else {
                std::memcpy(out + f * 2, &value, 2);
            }
        }
    }
    return sound;
}

// ---- FLAC streams ----

struct FlacStreamWriter::State {
    explicit State(ModuleFile& file) : io{file, nullptr} {}
    FileIo io;
    SF_VIRTUAL_IO calls = virtualIo();
    Handle handle;
    std::uint32_t channels = 1;
};

FlacStreamWriter::FlacStreamWriter(ModuleFile& file, std::uint32_t rate, std::uint32_t channels,
                                   std::uint32_t bits)
    : state_(std::make_unique<State>(file)) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    // Any depth other than 8 or 24 bits is written as 16-bit PCM.
    info.format = SF_FORMAT_FLAC | (bits == 8    ? SF_FORMAT_PCM_S8
                                    : bits == 24 ? SF_FORMAT_PCM_24
                                                 : SF_FORMAT_PCM_16);
    state_->channels = channels;
    state_->handle.reset(sf_open_virtual(&state_->calls, SFM_WRITE, &info, &state_->io));
    state_->io.rethrow();
    if (!state_->handle)
        throw SX_Error_File("FLAC output to \"%s\" failed: " + reasonOf(nullptr) + ".",
                            file.name());
}

// Destroying the writer without finish closes any open handle through Closer, and its result and
// any kept failure are dropped.
FlacStreamWriter::~FlacStreamWriter() = default;

void FlacStreamWriter::write(std::span<const std::int32_t> values) {
    // Values are interleaved frames; a trailing partial frame is dropped, e.g. 5 values in stereo
    // write 2 frames.
    const auto frames = static_cast<sf_count_t>(values.size() / state_->channels);
    const sf_count_t done = sf_writef_int(state_->handle.get(), values.data(), frames);
    state_->io.rethrow();
    if (done != frames)
        throw SX_Error_File("FLAC output to \"%s\" failed: " + reasonOf(state_->handle.get()) + ".",
                            state_->io.file.name());
}

void FlacStreamWriter::finish() {
    // Releasing before closing keeps Closer from closing the handle again at destruction, and a
    // second finish sees a null handle and returns 0.
    SNDFILE* handle = state_->handle.release();
    const int result = handle != nullptr ? sf_close(handle) : 0;
    state_->io.rethrow();
    if (result != 0) throw SX_Error_File("FLAC output to \"%s\" failed.", state_->io.file.name());
}

} // namespace sx
