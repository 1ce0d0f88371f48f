#pragma once
// See allocation_guard.cpp: any allocation inside the mixer's fill aborts
// the test program with its stack (not in sanitizer builds).

namespace sx::test {

// Whether the guard watches this build's allocations.
bool allocationGuardActive();

// Test code that runs inside fill on purpose (a scripted tick, a watcher
// that records what it is told) and keeps what it sees: its allocations are
// the test's, not the engine's, and the guard lets them pass while this
// lives on the thread.
class HarnessAllocations {
public:
    HarnessAllocations() noexcept;
    ~HarnessAllocations();
    HarnessAllocations(const HarnessAllocations&) = delete;
    HarnessAllocations& operator=(const HarnessAllocations&) = delete;
};

} // namespace sx::test
