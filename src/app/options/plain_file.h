#pragma once
// Plain byte-by-byte file access for the options file, with the file layer's
// error texts. Writing goes to a temporary file in the same folder that is
// renamed over the target only after a successful close, so a failed save
// never destroys the existing file.

#include <cstddef>
#include <string>
#include <string_view>

namespace sx {

inline constexpr std::string_view kCantOpenFileText = "Can't open file \"%s\".";
inline constexpr std::string_view kReadErrorText = "Read error accessing file \"%s\".";
inline constexpr std::string_view kWriteErrorText = "Write error accessing file \"%s\".";

// A source of bytes; next() gives -1 at the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int next() = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    explicit MemoryByteSource(std::string&&) = delete; // would outlive its bytes
    int next() override {
        return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Reads a regular file in buffered chunks. Anything else (a FIFO, a
// device) is refused at once, never waited on, and a file is read only up
// to kMaxBytes: the files read this way are small, and a larger one ends
// there. Throws SX_Error_File when the file cannot be opened or read.
class PlainFileReader final : public ByteSource {
public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    explicit PlainFileReader(const std::string& path);
    ~PlainFileReader() override;
    PlainFileReader(const PlainFileReader&) = delete;
    PlainFileReader& operator=(const PlainFileReader&) = delete;

    int next() override;
    // Goes back to the start of the file.
    void rewind();

private:
    bool refill();

    std::string path_;
    int fd_ = -1;
    unsigned char buffer_[16384];
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    std::size_t total_ = 0; // bytes read so far
};

// Replaces the file at `path` with `contents`; keeps an existing file's
// permissions. Throws SX_Error_File.
void replaceFileContents(const std::string& path, std::string_view contents);

} // namespace sx
