#pragma once
// Which thread is the main (user-interface) thread. Notifications made off
// the main thread are posted rather than delivered at once.
//
// The program marks its main thread once, at start-up, before it starts any
// other thread. Until then no thread counts as the main thread, so nothing
// is delivered at once by accident on a thread that merely asked first.
// The test is one atomic load and a comparison: the audio thread asks it on
// every notification.

namespace sx::platform {

// Marks the calling thread as the main thread.
void markMainThread();
bool isMainThread();

} // namespace sx::platform
