#include "platform/audio/priority.h"

#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace sx::platform::audio {

namespace {
std::mutex guard;
bool saved = false;
int savedNice = 0;
} // namespace

void setProcessPriority(ProcessPriority priority) {
    std::lock_guard lock(guard);
    // Threads made after this call (the control and timer threads, the
    // device's own thread) inherit the niceness of the calling thread.
    if (!saved) {
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, 0);
        if (errno != 0) return;
        savedNice = current;
        saved = true;
    }
    int nice = savedNice;
    if (priority == ProcessPriority::High) nice = savedNice - 5;
    if (priority == ProcessPriority::Realtime) nice = savedNice - 10;
    if (nice < -20) nice = -20;
    setpriority(PRIO_PROCESS, 0, nice); // refused without permission: stays as it is
}

bool requestRealtimeThread() {
    sched_param param{};
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (lowest < 0 || highest < 0) return false;
    // High, but below the system's own interrupt and watchdog threads.
    param.sched_priority = lowest + (highest - lowest) / 2;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace sx::platform::audio
