#pragma once
// Which thread is the main (user-interface) thread. Notifications made off
// the main thread are posted rather than delivered at once.

namespace sx::platform {

// Marks the calling thread as the main thread. The thread that first asks is
// taken as the main thread when nobody marked one.
void markMainThread();
bool isMainThread();

} // namespace sx::platform
