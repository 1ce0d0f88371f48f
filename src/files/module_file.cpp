/*
 * Implements ModuleFile over a private Impl that runs in one of four modes, and only the fields of
 * the current mode are used. Disk reads go through a read-ahead window filled by pread, and large
 * requests bypass it. On open, PP20 or wrapper content is unpacked whole and the Impl switches to
 * memory mode at position 0. Writes either collect contiguous small pieces in a pending chunk
 * flushed to a SaveTarget by offset, or gather the whole content in a growing buffer that is
 * compressed on close. A failed write marks the Impl, so later writes throw again and close
 * abandons the target instead of committing it.
 */
#include "files/module_file.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/file_limits.h"
#include "files/file_messages.h"
#include "files/file_settings.h"
#include "files/lzo_wrapper.h"
#include "files/pp20.h"
#include "files/save_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace sx {

namespace {

// Requests of at least this many bytes that miss the window are read straight into the caller's
// buffer.
constexpr std::size_t kReadWindow = 64 * 1024;
constexpr std::size_t kWriteChunk = 256 * 1024;
// The compression buffer starts at this size and grows by at least the step each time.
constexpr std::size_t kCompressionBufferStart = 65536;
constexpr std::size_t kCompressionBufferStep = 65536;
// A PP20 file unpacks to at most 16 MiB (24-bit length), and its stream is
// never much longer than what it unpacks to.
constexpr std::uint64_t kMaxPP20FileSize = 32ull * 1024 * 1024;
// Positions never exceed this, so the casts to off_t for pread stay non-negative.
constexpr std::uint64_t kMaxPosition =
    static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Replaces only the first "%s"; a format without one is returned unchanged. For example, "x%sy"
// with "a" gives "xay".
std::string withName(std::string_view format, std::string_view name) {
    const auto at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    std::string text(format.substr(0, at));
    text += name;
    text += format.substr(at + 2);
    return text;
}

// On bad_alloc, the error carries the requested size, clamped to 32 bits.
std::vector<std::uint8_t> allocateBytes(std::size_t n) {
    try {
        return std::vector<std::uint8_t>(n);
    } catch (const std::bad_alloc&) {
        throw SX_Error_Nomem(static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)));
    }
}

// Bytes 0x12 0x34 give 0x1234.
std::uint16_t bigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

} // namespace

// All modes share one position, which a seek may move past the end of the content.
struct ModuleFile::Impl {
    enum class Mode { ReadDisk, ReadMemory, WriteDisk, WriteCompressed };

    Impl(std::string fileName, Mode fileMode) : name(std::move(fileName)), mode(fileMode) {}
    ~Impl() {
        if (fd >= 0) ::close(fd);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::string name;
    Mode mode;
    std::uint64_t position = 0;

    // Reading from disk: a window of the file read ahead.
    int fd = -1;
    // The valid bytes are window[0, windowLength), standing for file offsets from windowStart;
    // window.size() is the capacity.
    std::uint64_t fileSize = 0;
    std::vector<std::uint8_t> window;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;

    // Reading from memory: the whole (unpacked) content.
    std::vector<std::uint8_t> memory;

    // Writing: the temporary file, a chunk of bytes not yet written to it,
    // and (when compressing) the whole content gathered until close.
    std::unique_ptr<SaveTarget> target;
    // pending has room for kWriteChunk bytes; pendingStart is the file offset of pending[0].
    std::vector<std::uint8_t> pending;
    std::size_t pendingLength = 0;
    std::uint64_t pendingStart = 0;
    // The highest end written to the target so far, so that size() counts flushed bytes as well as
    // pending ones.
    std::uint64_t writtenEnd = 0;
    std::vector<std::uint8_t> buffer; // its size is the capacity
    std::size_t bufferLength = 0;     // the highest byte written so far
    bool compressionFailed = false;
    bool failed = false; // a write failed and was reported: close discards

    [[noreturn]] void fail(std::string_view format) const { throw SX_Error_File(format, name); }
    [[noreturn]] static void decompressionFailed() { throw SX_Error_File(kDecompressionFailed); }
    // failed is set before throwing, so close abandons the target instead of committing a partial
    // file.
    [[noreturn]] void writeFailed() {
        failed = true;
        fail(kWriteError);
    }
    [[noreturn]] void compressionOutOfMemory() {
        compressionFailed = true;
        failed = true;
        throw SX_Error_File(kNoCompressionMemory);
    }

    [[nodiscard]] bool reading() const {
        return mode == Mode::ReadDisk || mode == Mode::ReadMemory;
    }

    // In WriteDisk, seeking back and rewriting never shrinks the size, because the larger of the
    // flushed and pending ends wins.
    [[nodiscard]] std::uint64_t size() const {
        switch (mode) {
        case Mode::ReadDisk:
            return fileSize;
        case Mode::ReadMemory:
            return memory.size();
        case Mode::WriteDisk:
            return std::max(writtenEnd, pendingStart + pendingLength);
        case Mode::WriteCompressed:
            return bufferLength;
        }
        return 0;
    }

    // Seeking past the end is allowed. A read there returns no bytes, and a compressed write there
    // leaves zeros in the gap.
    void seekTo(std::uint64_t target) {
        if (target > kMaxPosition) fail(kSeekError);
        position = target;
    }

    // The next n bytes when they are already in memory (the fast path of
    // the number readers); advances past them.
    const std::uint8_t* take(std::size_t n) {
        if (mode == Mode::ReadMemory) {
            // The check is written to avoid computing position + n, which could overflow.
            if (position > memory.size() || memory.size() - position < n) return nullptr;
            const std::uint8_t* bytes = memory.data() + position;
            position += n;
            return bytes;
        }
        // The disk fast path needs all n bytes inside the window; otherwise the caller falls back
        // to readExact.
        if (mode == Mode::ReadDisk && position >= windowStart &&
            position + n <= windowStart + windowLength) {
            const std::uint8_t* bytes = window.data() + (position - windowStart);
            position += n;
            return bytes;
        }
        return nullptr;
    }

    // Retries when pread is interrupted. A return of 0 means end of file, and any other error
    // throws.
    std::size_t preadSome(std::uint8_t* into, std::size_t n, std::uint64_t offset) {
        for (;;) {
            const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) fail(kReadError);
        }
    }

    // Reads up to out.size() bytes; fewer only at the end of the content.
    std::size_t readSome(std::span<std::uint8_t> out) {
        if (!reading()) fail(kReadError);
        if (mode == Mode::ReadMemory) {
            const std::size_t available =
                position < memory.size() ? static_cast<std::size_t>(memory.size() - position) : 0;
            const std::size_t n = std::min(available, out.size());
            if (n > 0) std::memcpy(out.data(), memory.data() + position, n);
            position += n;
            return n;
        }
        std::size_t done = 0;
        while (done < out.size()) {
            if (position >= windowStart && position < windowStart + windowLength) {
                const std::size_t offset = static_cast<std::size_t>(position - windowStart);
                const std::size_t n = std::min(windowLength - offset, out.size() - done);
                std::memcpy(out.data() + done, window.data() + offset, n);
                done += n;
                position += n;
                continue;
            }
            const std::size_t wanted = out.size() - done;
            if (wanted >= window.size()) {
                const std::size_t got = preadSome(out.data() + done, wanted, position);
                if (got == 0) break;
                done += got;
                position += got;
                continue;
            }
            windowStart = position;
            // The window is marked empty before the pread, so that if it throws, stale bytes are
            // not served as if they lay at the new windowStart.
            windowLength = 0;
            windowLength = preadSome(window.data(), window.size(), position);
            if (windowLength == 0) break;
        }
        return done;
    }

    void readExact(std::span<std::uint8_t> out) {
        if (readSome(out) != out.size()) throw SX_EOF{};
    }

    template <std::size_t N> std::array<std::uint8_t, N> readArray() {
        std::array<std::uint8_t, N> bytes{};
        if (const std::uint8_t* fast = take(N)) {
            std::memcpy(bytes.data(), fast, N);
        } else {
            readExact(bytes);
        }
        return bytes;
    }

    // n bytes at the position that the file's own header promised.
    std::vector<std::uint8_t> readPromised(std::uint64_t n) {
        std::vector<std::uint8_t> bytes = allocateBytes(static_cast<std::size_t>(n));
        if (readSome(bytes) != bytes.size()) decompressionFailed();
        return bytes;
    }

    // Closes the descriptor and drops the window; from here on the unpacked bytes are the file,
    // read from position 0.
    void becomeMemory(std::vector<std::uint8_t> content) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        window = {};
        windowLength = 0;
        memory = std::move(content);
        mode = Mode::ReadMemory;
        position = 0;
    }

    // PP20 files and wrapped files are unpacked into memory at once; any
    // other file is read as it is.
    void unpackIfPacked() {
        // Reads up to 20 bytes and rewinds. For a shorter file, the magic checks see only the
        // bytes that were actually read.
        std::array<std::uint8_t, kWrapperHeaderSize> head{};
        const std::size_t got = readSome(head);
        position = 0;
        const auto start = std::span<const std::uint8_t>(head).first(got);
        if (hasPP20Magic(start)) {
            // The whole file, magic included, is read from position 0 and handed to unpackPP20;
            // its size is capped before allocating.
            const std::uint64_t packedLength = size();
            if (packedLength > kMaxPP20FileSize) decompressionFailed();
            std::optional<std::vector<std::uint8_t>> content =
                unpackPP20(readPromised(packedLength));
            if (!content) decompressionFailed();
            becomeMemory(std::move(*content));
        } else if (hasWrapperMagic(start)) {
            // The magic is present but the header is cut short.
            if (got < kWrapperHeaderSize) decompressionFailed();
            const WrapperHeader header = parseWrapperHeader(head);
            // The lengths are checked against the file size before readPromised allocates
            // packedLength bytes.
            if (!wrapperHeaderPlausible(header, size())) decompressionFailed();
            position = kWrapperHeaderSize;
            std::optional<std::vector<std::uint8_t>> content =
                unwrapLzo(readPromised(header.packedLength), header.unpackedLength);
            if (!content) decompressionFailed();
            becomeMemory(std::move(*content));
        }
    }

    // writtenEnd advances and the chunk is emptied before a failure is reported, so no later write
    // pushes the same bytes again.
    void flushPending() {
        if (pendingLength == 0) return;
        const bool written = target->writeAt(pendingStart, std::span(pending).first(pendingLength));
        writtenEnd = std::max(writtenEnd, pendingStart + pendingLength);
        pendingLength = 0;
        if (!written) writeFailed();
    }

    // The pending chunk is flushed when the new bytes do not continue it or would not fit. Writes
    // of at least kWriteChunk bypass it. For example, with 200 KiB pending at offset 0, a 100 KiB
    // write at 200 KiB flushes (300 > 256) and then starts a new chunk at 200 KiB. After the
    // check, the memcpy always fits.
    void writeToDisk(std::span<const std::uint8_t> bytes) {
        if (pendingLength > 0 && (position != pendingStart + pendingLength ||
                                  pendingLength + bytes.size() > kWriteChunk)) {
            flushPending();
        }
        if (bytes.size() >= kWriteChunk) {
            if (!target->writeAt(position, bytes)) writeFailed();
            position += bytes.size();
            writtenEnd = std::max(writtenEnd, position);
            return;
        }
        if (pendingLength == 0) pendingStart = position;
        std::memcpy(pending.data() + pendingLength, bytes.data(), bytes.size());
        pendingLength += bytes.size();
        position += bytes.size();
    }

    // Growth takes the largest of capacity + 64 KiB, the needed end, and double the capacity up to
    // the bound. For example, at capacity 64 KiB, an end of 70000 grows the buffer to 128 KiB. At
    // 1 MiB, one byte more grows it to 2 MiB when the bound allows.
    void writeToBuffer(std::span<const std::uint8_t> bytes) {
        const std::uint64_t end = position + bytes.size();
        if (end > buffer.size()) {
            // The wrapper's lengths are 32 bits, and we read back no more
            // than our bound: a larger file has to be saved uncompressed.
            if (end > kMaxUnpackedSize) compressionOutOfMemory();
            // Doubling keeps saving a large module linear in its size.
            const std::size_t capacity = buffer.size();
            const std::size_t grown =
                std::max({capacity + kCompressionBufferStep, static_cast<std::size_t>(end),
                          std::min<std::size_t>(capacity * 2, kMaxUnpackedSize)});
            try {
                buffer.resize(grown); // zeros: a gap left by a seek reads as zeros
            } catch (const std::bad_alloc&) {
                compressionOutOfMemory();
            }
        }
        std::memcpy(buffer.data() + position, bytes.data(), bytes.size());
        position = end;
        bufferLength = std::max(bufferLength, static_cast<std::size_t>(end));
    }

    // A write after a failure repeats the failure's own message: out of compression memory, or
    // write error.
    void write(std::span<const std::uint8_t> bytes) {
        if (reading()) fail(kWriteError);
        if (failed) {
            // The save has already failed; nothing more reaches the file.
            if (compressionFailed) throw SX_Error_File(kNoCompressionMemory);
            fail(kWriteError);
        }
        if (bytes.empty()) return;
        // The end is checked against kMaxPosition before either path adds to the position.
        if (position + bytes.size() > kMaxPosition) writeFailed();
        if (mode == Mode::WriteCompressed) {
            writeToBuffer(bytes);
        } else {
            writeToDisk(bytes);
        }
    }

    // Completes a save: packs the content when compressing, then replaces
    // the target. A save that failed earlier was reported then; it is
    // discarded here and the target stays as it was.
    void finishWrite() {
        if (failed) {
            target->abandon();
            return;
        }
        if (mode == Mode::WriteCompressed) {
            const auto content = std::span<const std::uint8_t>(buffer).first(bufferLength);
            std::optional<std::vector<std::uint8_t>> wrapped = wrapCompress(content);
            const bool written =
                target->writeAt(0, wrapped ? std::span<const std::uint8_t>(*wrapped) : content);
            wrapped.reset();
            buffer = {};
            if (!written) {
                target->abandon();
                fail(kWriteError);
            }
        } else {
            try {
                flushPending();
            } catch (...) {
                target->abandon();
                throw;
            }
        }
        target->commit(name);
    }
};

ModuleFile::ModuleFile() = default;

// No finishWrite runs here, so nothing is committed. fileClosed pairs with the fileOpened in
// adopt.
ModuleFile::~ModuleFile() {
    if (impl_) {
        // Quietly: a file being written that was never closed is an
        // unfinished save and is discarded.
        impl_.reset();
        detail::fileClosed();
    }
}

// Every public operation on a closed object throws a read error naming the last file name.
ModuleFile::Impl& ModuleFile::impl() {
    if (!impl_) throw SX_Error_File(kReadError, name_);
    return *impl_;
}

// Called only after opening succeeded, so a failed open leaves the object closed and fileOpened is
// never called for it.
void ModuleFile::adopt(std::unique_ptr<Impl> impl) {
    name_ = impl->name;
    impl_ = std::move(impl);
    detail::fileOpened();
}

void ModuleFile::openRead(std::string_view name) {
    close();
    auto impl = std::make_unique<Impl>(std::string(name), Impl::Mode::ReadDisk);
    // Opened without waiting: a FIFO with no writer (or a device) would
    // block a plain open for ever. Only regular files are read.
    impl->fd = ::open(impl->name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (impl->fd < 0 || ::fstat(impl->fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        impl->fail(kCantOpenFile);
    }
    (void)::fcntl(impl->fd, F_SETFL, ::fcntl(impl->fd, F_GETFL) & ~O_NONBLOCK);
    impl->fileSize = static_cast<std::uint64_t>(status.st_size);
    impl->window = allocateBytes(kReadWindow);
    // If unpacking throws, impl is destroyed here, and its destructor closes the descriptor.
    impl->unpackIfPacked();
    adopt(std::move(impl));
}

void ModuleFile::openMemory(std::string_view name, std::span<const std::uint8_t> bytes) {
    close();
    auto impl = std::make_unique<Impl>(std::string(name), Impl::Mode::ReadMemory);
    // The bytes are copied, so the caller's span need not outlive the file.
    impl->memory = allocateBytes(bytes.size());
    if (!bytes.empty()) std::memcpy(impl->memory.data(), bytes.data(), bytes.size());
    impl->unpackIfPacked();
    adopt(std::move(impl));
}

void confirmOverwrite(std::string_view name) {
    std::error_code error;
    if (warnBeforeOverwriting() && std::filesystem::exists(std::filesystem::path(name), error)) {
        const Message question{withName(kOverwriteQuestion, name), std::string(kMessageTitle),
                               MessageIcon::Warning, MessageButtons::OkCancel};
        if (showMessage(question) != MessageResult::Ok) throw SX_Error_Cancel{};
    }
}

void ModuleFile::openWrite(std::string_view name, OpenForWriting how) {
    close();
    // The question is asked before any SaveTarget is created, so Cancel leaves nothing behind.
    if (!how.skipOverwriteCheck) confirmOverwrite(name);
    auto impl = std::make_unique<Impl>(std::string(name), how.compress ? Impl::Mode::WriteCompressed
                                                                       : Impl::Mode::WriteDisk);
    impl->target = std::make_unique<SaveTarget>(name);
    try {
        if (how.compress) {
            impl->buffer.resize(kCompressionBufferStart);
        } else {
            impl->pending.resize(kWriteChunk);
        }
    } catch (const std::bad_alloc&) {
        if (how.compress) throw SX_Error_File(kNoCompressionMemory);
        throw SX_Error_Nomem(kWriteChunk);
    }
    adopt(std::move(impl));
}

void ModuleFile::close() {
    if (!impl_) return;
    // impl_ is moved out first, so the object counts as closed even when finishing or closing
    // throws.
    std::unique_ptr<Impl> impl = std::move(impl_);
    detail::fileClosed();
    if (!impl->reading()) {
        impl->finishWrite();
        return;
    }
    if (impl->fd >= 0) {
        const int fd = impl->fd;
        impl->fd = -1;
        // fd is cleared before closing, so the Impl destructor does not close it a second time.
        if (::close(fd) != 0) impl->fail(kCloseError);
    }
}

bool ModuleFile::isOpen() const {
    return impl_ != nullptr;
}

std::size_t ModuleFile::read(std::span<std::uint8_t> buffer) {
    const std::size_t got = impl().readSome(buffer);
    // A read returns zero only at the end, which is turned into SX_EOF; an empty buffer returns 0
    // quietly.
    if (got == 0 && !buffer.empty()) throw SX_EOF{};
    return got;
}

void ModuleFile::readExact(std::span<std::uint8_t> buffer) {
    impl().readExact(buffer);
}

void ModuleFile::write(std::span<const std::uint8_t> bytes) {
    impl().write(bytes);
}

void ModuleFile::writeText(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ModuleFile::seek(std::uint64_t position) {
    impl().seekTo(position);
}

void ModuleFile::seekRelative(std::int64_t delta) {
    Impl& file = impl();
    // Written as -(delta+1)+1 so that INT64_MIN is never negated. For example, delta -5 at
    // position 3 gives 5 > 3, which is a seek error.
    if (delta < 0 && static_cast<std::uint64_t>(-(delta + 1)) + 1 > file.position) {
        file.fail(kSeekError);
    }
    // For a negative delta, the unsigned wraparound of the addition subtracts.
    file.seekTo(file.position + static_cast<std::uint64_t>(delta));
}

void ModuleFile::seekEnd() {
    Impl& file = impl();
    file.seekTo(file.size());
}

std::uint64_t ModuleFile::tell() {
    return impl().position;
}

std::uint64_t ModuleFile::size() {
    return impl().size();
}

std::uint64_t ModuleFile::remaining() {
    Impl& file = impl();
    const std::uint64_t total = file.size();
    // Is 0 when a seek has left the position past the end.
    return file.position < total ? total - file.position : 0;
}

std::uint8_t ModuleFile::readU8() {
    return impl().readArray<1>()[0];
}

std::int8_t ModuleFile::readS8() {
    return static_cast<std::int8_t>(readU8());
}

std::uint16_t ModuleFile::readU16() {
    return bigEndian16(impl().readArray<2>().data());
}

std::int16_t ModuleFile::readS16() {
    return static_cast<std::int16_t>(readU16());
}

std::uint32_t ModuleFile::readU32() {
    return bigEndian32(impl().readArray<4>().data());
}

std::int32_t ModuleFile::readS32() {
    return static_cast<std::int32_t>(readU32());
}

std::uint16_t ModuleFile::readU16LE() {
    const auto bytes = impl().readArray<2>();
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ModuleFile::readU32LE() {
    const auto bytes = impl().readArray<4>();
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

void ModuleFile::writeU8(std::uint8_t value) {
    write(std::span(&value, 1));
}

void ModuleFile::writeU16(std::uint16_t value) {
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value >> 8),
                                            static_cast<std::uint8_t>(value)};
    write(bytes);
}

void ModuleFile::writeU32(std::uint32_t value) {
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    write(bytes);
}

void ModuleFile::writeU16LE(std::uint16_t value) {
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value),
                                            static_cast<std::uint8_t>(value >> 8)};
    write(bytes);
}

void ModuleFile::writeU32LE(std::uint32_t value) {
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    write(bytes);
}

// One readExact of descriptor.fileSize() bytes, then decoded letter by letter. For example, "BWL"
// gives a u8, a u16 and an s32, all big-endian.
FieldRecord ModuleFile::readRecord(const FieldDescriptor& descriptor) {
    std::vector<std::uint8_t> bytes(descriptor.fileSize());
    impl().readExact(bytes);
    FieldRecord record;
    const std::uint8_t* p = bytes.data();
    for (const char letter : descriptor.letters()) {
        switch (letter) {
        case 'B':
            record.push(*p++);
            break;
        case 'C':
            record.push(static_cast<std::int8_t>(*p++));
            break;
        case 'W':
            record.push(bigEndian16(p));
            p += 2;
            break;
        case 'S':
            record.push(static_cast<std::int16_t>(bigEndian16(p)));
            p += 2;
            break;
        case 'U':
            record.push(bigEndian32(p));
            p += 4;
            break;
        case 'L':
            record.push(static_cast<std::int32_t>(bigEndian32(p)));
            p += 4;
            break;
        default:
            break; // not a field
        }
    }
    return record;
}

void ModuleFile::writeRecord(const FieldDescriptor& descriptor, const FieldRecord& record) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(descriptor.fileSize());
    std::size_t field = 0;
    // Writes the low `width` bytes of each value, big-endian, so -2 under 'S' becomes 0xFF 0xFE.
    // record[field++] uses at(), so a record with too few values throws.
    const auto put = [&](int width) {
        const auto value = static_cast<std::uint32_t>(record[field++]);
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    for (const char letter : descriptor.letters()) {
        switch (letter) {
        case 'B':
        case 'C':
            put(1);
            break;
        case 'W':
        case 'S':
            put(2);
            break;
        case 'U':
        case 'L':
            put(4);
            break;
        default:
            break; // not a field
        }
    }
    write(bytes);
}

std::vector<std::uint32_t> ModuleFile::readU32Array(std::size_t count) {
    // The count is checked before reserve, so a huge count from the file allocates nothing. For
    // example, a count of 1000 with 3000 bytes left fails, because 750 < 1000.
    if (count > remaining() / 4) throw SX_EOF{};
    std::vector<std::uint32_t> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(readU32());
    return values;
}

} // namespace sx
