/*
 * Buffered reading of regular files, and replacement of a whole file. PlainFileReader refills a 16
 * KiB buffer on demand and counts bytes so reading stops at kMaxBytes; rewind resets that count
 * along with the buffer. replaceFileContents writes into a newly created temporary file beside the
 * target and copies the target's permissions. It then syncs and closes that file and only then
 * renames it over the target, unlinking the temporary on any failure.
 */
#include "app/options/plain_file.h"

#include "app/errors.h"
#include "platform/unfinished_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sx {

PlainFileReader::PlainFileReader(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat below then refuses
    // it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd_ >= 0) ::close(fd_);
        throw SX_Error_File(kCantOpenFileText, path);
    }
}

PlainFileReader::~PlainFileReader() {
    ::close(fd_);
}

bool PlainFileReader::refill() {
    pos_ = 0;
    size_ = 0;
    // Once kMaxBytes have been read, wanted is 0, the loop is skipped and refill returns false, so
    // next gives -1.
    const std::size_t wanted = std::min(sizeof buffer_, kMaxBytes - total_);
    while (wanted > 0) {
        // A read interrupted by a signal (EINTR) is retried; any other failure throws.
        const ssize_t got = ::read(fd_, buffer_, wanted);
        if (got >= 0) {
            size_ = static_cast<std::size_t>(got);
            break;
        }
        if (errno != EINTR) throw SX_Error_File(kReadErrorText, path_);
    }
    total_ += size_;
    return size_ > 0;
}

int PlainFileReader::next() {
    if (pos_ == size_ && !refill()) return -1;
    // The buffer holds unsigned char, so bytes come back as 0..255 and never collide with -1.
    return buffer_[pos_++];
}

void PlainFileReader::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw SX_Error_File(kReadErrorText, path_);
    size_ = pos_ = total_ = 0;
}

namespace {

// Creates a new hidden file next to `path` that no one else uses (one left
// by a killed run is never reused); returns its descriptor and name.
int createTemporaryBeside(const std::string& path, std::string& tempName) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(path);
    const std::string stem = "." + target.filename().string() + ".sxsave-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Example: "Sonorix.cfg" becomes ".Sonorix.cfg.sxsave-<pid>-<n>" in the same folder, so
        // the rename stays within one file system.
        tempName = (target.parent_path() /
                    (stem + std::to_string(::getpid()) + '-' + std::to_string(counter++)))
                       .string();
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash (EEXIST) tries the next counter, up to 100 times; other errors return
        // -1.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

void replaceFileContents(const std::string& path, std::string_view contents) {
    std::string tempName;
    const int fd = createTemporaryBeside(path, tempName);
    if (fd < 0) throw SX_Error_File(kCantOpenFileText, path);

    const platform::UnfinishedFile unfinished(tempName);
    platform::reportFileSizeLimitAsWriteError();
    bool ok = writeAll(fd, contents);
    struct stat existing {};
    // Without an existing target the new file keeps 0666 less the umask.
    if (ok && ::stat(path.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    // fsync and close are evaluated before "&& ok", so they run even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // rename replaces the target in one step, so readers see either the old file or the whole new
    // one.
    if (!ok || std::rename(tempName.c_str(), path.c_str()) != 0) {
        ::unlink(tempName.c_str());
        throw SX_Error_File(kWriteErrorText, path);
    }
    // The rename is durable once the folder is synced.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int folderFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to sync the folder is ignored; the new file is already in place.
    if (folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace sx
