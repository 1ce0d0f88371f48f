#pragma once
// The temporary files of saves in progress. A save writes beside its target
// and renames over it only when complete; if the process is stopped half
// way (Ctrl-C, kill), whoever handles the signal removes these files so
// that nothing is left behind.

#include <string_view>

namespace sx::platform {

// Registers one temporary file for as long as the object lives. The paths
// are kept in a fixed table that a signal handler may read; when it is full
// (more saves at once than anyone makes) the file is simply not covered.
class UnfinishedFile {
public:
    explicit UnfinishedFile(std::string_view path) noexcept;
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

private:
    int slot_ = -1;
};

// Removes every registered temporary file. Safe to call from a signal
// handler (it only calls unlink).
void removeUnfinishedFiles() noexcept;

// Makes a file size limit (ulimit -f) a failed write (EFBIG) that the
// writer reports, instead of the signal that would end the process
// silently. Called by every writer before it writes.
void reportFileSizeLimitAsWriteError() noexcept;

} // namespace sx::platform
