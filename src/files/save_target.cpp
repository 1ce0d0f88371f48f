#include "files/save_target.h"

#include "app/errors.h"
#include "files/file_messages.h"
#include "platform/unfinished_files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace sx {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void cantOpen(std::string_view name) {
    throw SX_Error_File(kCantOpenFile, name);
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = kDigits[generator() % 36];
    return suffix;
}

} // namespace

SaveTarget::SaveTarget(std::string_view name) {
    std::error_code error;
    fs::path target(name);
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        target = fs::weakly_canonical(target, error);
        if (error) cantOpen(name);
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // Renaming would replace even a file we may not write to; refuse as the
    // plain create would have.
    if (exists && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        cantOpen(name);
    }
    targetPath_ = target.string();

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string stem = "." + target.filename().string() + ".sxsave-";
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temporaryPath_ = (folder / (stem + randomSuffix())).string();
        // The mode 0666 is narrowed by the umask as for any new file.
        fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temporaryPath_.clear();
        cantOpen(name);
    }
    registration_ = std::make_unique<platform::UnfinishedFile>(temporaryPath_);
    platform::reportFileSizeLimitAsWriteError();
    if (exists) {
        // The replacement keeps the permissions (and, where allowed, the
        // owner) of the file it replaces.
        (void)::fchmod(fd_, existing.st_mode & 07777);
        if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // Not permitted for other users' files; the new owner is us.
        }
    }
}

SaveTarget::~SaveTarget() {
    abandon();
}

bool SaveTarget::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

void SaveTarget::commit(std::string_view name) {
    const int fd = fd_;
    fd_ = -1;
    // The content must be on the disk before the name points at it: after
    // a power cut the target is then either the old file or the new one,
    // never an empty one.
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0) {
        abandon();
        throw SX_Error_File(kCloseError, name);
    }
    if (!synced || ::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        abandon();
        throw SX_Error_File(kWriteError, name);
    }
    temporaryPath_.clear();
    registration_.reset();
    syncFolder();
}

// Makes the rename itself durable. A folder that cannot be synced (some
// file systems refuse) leaves the save done as far as we can tell.
void SaveTarget::syncFolder() const {
    const fs::path folder = fs::path(targetPath_).has_parent_path()
                                ? fs::path(targetPath_).parent_path()
                                : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void SaveTarget::abandon() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
    registration_.reset();
}

} // namespace sx
