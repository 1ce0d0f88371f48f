#pragma once
// ModuleFile: the one object through which modules, tracker modules and
// sample files are read and written. It hides whether the bytes come from
// disk or from a file unpacked into memory when opened (PP20, and our own
// "SonorixCmpr0" wrapper), whether a file being written is compressed when
// closed, and the byte order of numbers. Every failure becomes an SX_Error
// carrying a finished message with the file name; reading past the end
// throws SX_EOF.
//
// Files opened for writing are written to a temporary file in the same
// folder and renamed over the target only after a successful close, so a
// failed save never destroys the user's existing file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

// The values of one record read or written through a FieldDescriptor: one
// value per type letter, in order (letters that are not field types are
// skipped and take no value).
class FieldRecord {
public:
    FieldRecord() = default;
    explicit FieldRecord(std::vector<std::int64_t> values) : values_(std::move(values)) {}

    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] std::int64_t operator[](std::size_t index) const { return values_.at(index); }
    [[nodiscard]] std::uint8_t u8(std::size_t i) const { return static_cast<std::uint8_t>(at(i)); }
    [[nodiscard]] std::int8_t s8(std::size_t i) const { return static_cast<std::int8_t>(at(i)); }
    [[nodiscard]] std::uint16_t u16(std::size_t i) const {
        return static_cast<std::uint16_t>(at(i));
    }
    [[nodiscard]] std::int16_t s16(std::size_t i) const { return static_cast<std::int16_t>(at(i)); }
    [[nodiscard]] std::uint32_t u32(std::size_t i) const {
        return static_cast<std::uint32_t>(at(i));
    }
    [[nodiscard]] std::int32_t s32(std::size_t i) const { return static_cast<std::int32_t>(at(i)); }
    void push(std::int64_t value) { values_.push_back(value); }
    void set(std::size_t index, std::int64_t value) { values_.at(index) = value; }
    [[nodiscard]] const std::vector<std::int64_t>& values() const { return values_; }

private:
    [[nodiscard]] std::int64_t at(std::size_t i) const { return values_.at(i); }
    std::vector<std::int64_t> values_;
};

// A string of type letters, one per field: B u8, C s8, S s16, W u16, L s32,
// U u32 (numbers big-endian in the file). Any other letter is skipped.
class FieldDescriptor {
public:
    constexpr explicit FieldDescriptor(std::string_view letters) : letters_(letters) {}
    [[nodiscard]] constexpr std::string_view letters() const { return letters_; }
    // Bytes the record occupies in the file.
    [[nodiscard]] std::size_t fileSize() const;
    // Number of values (fields) the record holds.
    [[nodiscard]] std::size_t fieldCount() const;

private:
    std::string_view letters_;
};

struct OpenForWriting {
    bool compress = false;           // write the "SonorixCmpr0" wrapper on close
    bool skipOverwriteCheck = false; // do not ask before replacing a file
};

// The question openWrite asks before replacing an existing file (when
// "Misc Options: Warn Before Overwriting Files" is set): throws
// SX_Error_Cancel when the answer is Cancel. For callers that ask on the
// main thread and write on another.
void confirmOverwrite(std::string_view name);

class ModuleFile {
public:
    ModuleFile();
    // Closes quietly (no report) when still open. A file being written that
    // was never closed is an unfinished save: it is discarded and the target
    // keeps its old content.
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    // Opens for reading: PP20 files and wrapped files are unpacked into
    // memory at once. Only regular files are read: anything else (a FIFO,
    // a device, a folder) is refused at once with "Can't open file", never
    // waited on. Throws SX_Error_File with "Can't open file \"%s\".",
    // "Decompression failed!" and the like.
    void openRead(std::string_view name);
    // Reads from bytes in memory, as if they were the file (tests, fuzzing,
    // data that is already loaded). PP20 and wrapped content are unpacked.
    void openMemory(std::string_view name, std::span<const std::uint8_t> bytes);
    // Opens for writing (asks before overwriting when the option says so;
    // Cancel throws SX_Error_Cancel).
    void openWrite(std::string_view name, OpenForWriting how = {});
    // Finishes a compressed file, commits the written file over the target,
    // frees everything; reports deferred write errors by throwing. After a
    // write error that was already thrown, close() discards the unfinished
    // file without replacing the target and throws nothing more.
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] const std::string& name() const { return name_; }

    // Raw bytes. read() throws SX_EOF when no byte at all can be read.
    // A short read from disk that still returns bytes is no error; the
    // return value is the number of bytes read.
    std::size_t read(std::span<std::uint8_t> buffer);
    // Reads exactly buffer.size() bytes or throws SX_EOF.
    void readExact(std::span<std::uint8_t> buffer);
    void write(std::span<const std::uint8_t> bytes);
    void writeText(std::string_view text);

    void seek(std::uint64_t position);
    void seekRelative(std::int64_t delta);
    void seekEnd();
    [[nodiscard]] std::uint64_t tell();
    [[nodiscard]] std::uint64_t size();
    // Bytes left between the position and the end: readers check counts
    // and lengths from the file against it before they allocate.
    [[nodiscard]] std::uint64_t remaining();

    // Big-endian numbers.
    std::uint8_t readU8();
    std::int8_t readS8();
    std::uint16_t readU16();
    std::int16_t readS16();
    std::uint32_t readU32();
    std::int32_t readS32();
    void writeU8(std::uint8_t value);
    void writeU16(std::uint16_t value);
    void writeU32(std::uint32_t value);
    // Little-endian numbers (RIFF files, the wrapper header).
    std::uint16_t readU16LE();
    std::uint32_t readU32LE();
    void writeU16LE(std::uint16_t value);
    void writeU32LE(std::uint32_t value);

    // Records by descriptor.
    FieldRecord readRecord(const FieldDescriptor& descriptor);
    void writeRecord(const FieldDescriptor& descriptor, const FieldRecord& record);
    // n big-endian u32 values (offset tables); n is checked against the
    // bytes left in the file first.
    std::vector<std::uint32_t> readU32Array(std::size_t count);

private:
    struct Impl;
    Impl& impl(); // the open file; throws when none is open
    void adopt(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::string name_;
};

} // namespace sx
