#include "app/options/plain_file.h"

#include "app/errors.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sx {

PlainFileReader::PlainFileReader(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw SX_Error_File(kCantOpenFileText, path);
}

PlainFileReader::~PlainFileReader() {
    if (file_) std::fclose(file_);
}

bool PlainFileReader::refill() {
    size_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    pos_ = 0;
    if (size_ == 0 && std::ferror(file_)) throw SX_Error_File(kReadErrorText, path_);
    return size_ > 0;
}

int PlainFileReader::next() {
    if (pos_ == size_ && !refill()) return -1;
    return buffer_[pos_++];
}

void PlainFileReader::rewind() {
    if (std::fseek(file_, 0, SEEK_SET) != 0) throw SX_Error_File(kReadErrorText, path_);
    std::clearerr(file_);
    size_ = pos_ = 0;
}

namespace {

// Creates a new file next to `path` that no one else uses; returns its
// descriptor and name.
int createTemporaryBeside(const std::string& path, std::string& tempName) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = path + ".tmp-" + std::to_string(::getpid()) + '-' + std::to_string(counter++);
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

    bool ok = writeAll(fd, contents);
    struct stat existing {};
    if (ok && ::stat(path.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tempName.c_str(), path.c_str()) != 0) {
        ::unlink(tempName.c_str());
        throw SX_Error_File(kWriteErrorText, path);
    }
}

} // namespace sx
