#include "files/file_settings.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"

#include <atomic>

namespace sx {

namespace {
std::atomic<bool> warnOnOverwrite{true};
std::atomic<FileBusyHook> busyHook{nullptr};
std::atomic<int> openFiles{0};
} // namespace

bool warnBeforeOverwriting() {
    // The option row rules when the options table holds it; the setter
    // below serves callers (tests, tools) that decide for themselves.
    return warnOnOverwrite.load(std::memory_order_relaxed) &&
           options().get(optkey::MiscWarnBeforeOverwritingFiles) != 0;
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
