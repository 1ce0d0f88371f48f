#pragma once
// The compressed sample formats, read and written through libsndfile (the
// sound library): FLAC, Ogg Vorbis, Ogg Opus and MP3 samples load into an
// instrument, and renders can be written as FLAC. Our own readers stay the
// path for every format they handle; the library is asked only about
// these. Every byte goes through the file layer (ModuleFile), so reads are
// bounded and writes are durable saves like all others.

#include "files/module_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sx {

class SampleData;

enum class LibraryFormat { Flac, OggVorbis, OggOpus, Mp3 };

// The library format a file is, told by its first bytes: "fLaC", "OggS"
// (the codec is the library's to find), "ID3" (a tagged MP3), or an MPEG
// audio frame header when the name ends in ".mp3" (an untagged MP3; other
// files that happen to begin so stay raw samples). Nothing otherwise.
[[nodiscard]] std::optional<LibraryFormat> libraryFormatOf(std::span<const std::uint8_t> head,
                                                           std::string_view name);

struct LibrarySound {
    std::unique_ptr<SampleData> data; // 8-bit for 8-bit PCM in the file, else 16-bit
    std::uint32_t rate = 0;
};

// Decodes the whole file, which is open for reading. More than two
// channels, or a file the library cannot decode, fail with SX_Error_File;
// so does a file that decodes to far more than its size can honestly hold
// (a few kilobytes claiming hours of sound), before that memory is taken.
[[nodiscard]] LibrarySound readLibrarySound(ModuleFile& file);

// A FLAC stream written through the library into a file open for writing:
// 8-, 16- or 24-bit integer samples, 1 or 2 channels.
class FlacStreamWriter {
public:
    FlacStreamWriter(ModuleFile& file, std::uint32_t rate, std::uint32_t channels,
                     std::uint32_t bits);
    ~FlacStreamWriter();
    FlacStreamWriter(const FlacStreamWriter&) = delete;
    FlacStreamWriter& operator=(const FlacStreamWriter&) = delete;

    // Interleaved frames of 32-bit values at full scale (the sample's word
    // in the top bits). Errors of the file layer pass through.
    void write(std::span<const std::int32_t> values);
    // Ends the stream (the library fills in the stream header); the caller
    // then closes the file.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sx
