#pragma once
// A lock shared between program instances, known by name: an advisory lock
// on a file in $XDG_RUNTIME_DIR (else the temporary folder). Taken without
// waiting; the system drops it when the process ends, however it ends.

#include <string>
#include <string_view>

namespace sx::platform {

class NamedMutex {
public:
    // Creates the mutex unowned; nothing touches the file system yet.
    explicit NamedMutex(std::string_view name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when this object now owns the mutex (or already did); false when
    // another holder has it. Never waits.
    bool tryLock();
    void unlock();
    [[nodiscard]] bool owned() const { return fd_ >= 0; }
    // The lock file's path.
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace sx::platform
