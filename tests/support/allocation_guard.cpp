// The allocation guard of every test program: memory allocated or released
// by a thread while it serves sound (inside the mixer's fill, a platform
// RealtimeScope) ends the test with the allocation's stack. The engine's
// promise that the audio thread never allocates is thus checked by every
// test that plays, not only by the tests written for it.
//
// It replaces the global operator new and delete and the C allocator (over
// glibc's own entry points). The sanitizer builds replace the allocator
// themselves, so there the guard is off (allocationGuardActive() says so).
#include "allocation_guard.h"

#include "platform/realtime_scope.h"

namespace {
// How many HarnessAllocations are open on this thread.
thread_local int harness = 0;
} // namespace

sx::test::HarnessAllocations::HarnessAllocations() noexcept {
    ++harness;
}

sx::test::HarnessAllocations::~HarnessAllocations() {
    --harness;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

bool sx::test::allocationGuardActive() {
    return false;
}

#else

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <new>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Set while the guard reports, so that what reporting needs passes.
thread_local bool reporting = false;

void writeText(const char* text) {
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

void check(const char* what) {
    if (reporting || harness > 0 || !sx::platform::inRealtimeScope()) return;
    reporting = true;
    writeText("\nallocation guard: ");
    writeText(what);
    writeText(" on the audio thread (inside fill), at:\n");
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    std::abort();
}

// backtrace loads its unwinder on first use, which allocates: done here,
// before any test runs, not inside a report.
[[maybe_unused]] const bool unwinderLoaded = [] {
    void* frame = nullptr;
    return ::backtrace(&frame, 1) >= 0;
}();

void* allocate(std::size_t size) {
    check("operator new");
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    check("operator new (aligned)");
    void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void release(void* pointer) {
    if (pointer == nullptr) return;
    check("operator delete");
    __libc_free(pointer);
}

} // namespace

bool sx::test::allocationGuardActive() {
    return true;
}

extern "C" {

void* malloc(std::size_t size) {
    check("malloc");
    return __libc_malloc(size);
}
void free(void* pointer) {
    if (pointer != nullptr) check("free");
    __libc_free(pointer);
}
void* calloc(std::size_t count, std::size_t size) {
    check("calloc");
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    check("realloc");
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    check("memalign");
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    check("aligned_alloc");
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    check("posix_memalign");
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}

} // extern "C"

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}

#endif
