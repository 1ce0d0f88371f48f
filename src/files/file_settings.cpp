#include "file_settings.h"

#include <atomic>

namespace sx {

namespace {
std::atomic<bool> warnOnOverwrite{true};
std::atomic<FileBusyHook> busyHook{nullptr};
std::atomic<int> openFiles{0};
} // namespace

bool warnBeforeOverwriting() {
    return warnOnOverwrite.load(std::memory_order_relaxed);
}

void setWarnBeforeOverwriting(bool warn) {
    warnOnOverwrite.store(warn, std::memory_order_relaxed);
}

void setFileBusyHook(FileBusyHook hook) {
    busyHook.store(hook);
}

namespace detail {

void fileOpened() {
    if (openFiles.fetch_add(1) == 0) {
        if (FileBusyHook hook = busyHook.load()) hook(true);
    }
}

void fileClosed() {
    if (openFiles.fetch_sub(1) == 1) {
        if (FileBusyHook hook = busyHook.load()) hook(false);
    }
}

} // namespace detail

} // namespace sx
