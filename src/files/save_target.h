#pragma once
// A file being saved. The bytes go to a hidden temporary file in the
// target's folder (".NAME.sxsave-XXXXXXXX", created new every time, so a
// file left by a killed run is never written into or read), which is synced
// and renamed over the target only once it is complete; the folder is synced
// after the rename. A save that fails half way removes the temporary file
// and leaves the user's existing file as it was; so does a signal handler
// that calls platform::removeUnfinishedFiles(). A file size limit makes the
// write fail (it is reported) rather than end the process.

#include "platform/unfinished_files.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sx {

class SaveTarget {
public:
    // Creates the temporary file next to `name` (a symbolic link is followed
    // to the file it names). Throws SX_Error_File "Can't open file" when the
    // target cannot be replaced or the temporary file cannot be created.
    explicit SaveTarget(std::string_view name);
    ~SaveTarget(); // abandons an uncommitted file
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    // Writes all bytes at `offset`; false on any failure (disk full, I/O
    // error, file size limit).
    [[nodiscard]] bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Syncs and closes the temporary file and renames it over the target.
    // Throws "Error in closing file" or "Write error accessing file" (with
    // `name`) and removes the temporary file when that fails.
    void commit(std::string_view name);
    // Closes and removes the temporary file.
    void abandon() noexcept;

    [[nodiscard]] const std::string& temporaryPath() const { return temporaryPath_; }

private:
    void syncFolder() const;

    int fd_ = -1;
    std::string targetPath_;
    std::string temporaryPath_;
    std::unique_ptr<platform::UnfinishedFile> registration_;
};

} // namespace sx
