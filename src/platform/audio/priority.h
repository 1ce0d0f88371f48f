#pragma once
// Scheduling priority as far as the system allows. Every request that the
// system refuses (no permission, no real-time support) is dropped quietly:
// the program plays at normal priority then.

namespace sx::platform::audio {

enum class ProcessPriority { Normal = 0, High = 1, Realtime = 2 };

// Sets the whole process's priority; Normal puts back what it had before
// the first raise.
void setProcessPriority(ProcessPriority priority);

// Asks for real-time (FIFO) scheduling of the calling thread; returns whether
// the system granted it.
bool requestRealtimeThread();

} // namespace sx::platform::audio
