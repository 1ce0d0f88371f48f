// Every test program runs its tests on the process's first thread: mark it
// as the main thread before any test starts, as the programs do in main().
#include "platform/main_thread.h"

namespace {
const bool marked = [] {
    sx::platform::markMainThread();
    return true;
}();
} // namespace
