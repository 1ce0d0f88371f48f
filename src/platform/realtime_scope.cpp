#include "platform/realtime_scope.h"

namespace sx::platform {

namespace {
// A plain counter: scopes nest (a fill that calls a fill in tests).
thread_local int depth = 0;
} // namespace

RealtimeScope::RealtimeScope() noexcept {
    ++depth;
}

RealtimeScope::~RealtimeScope() {
    --depth;
}

bool inRealtimeScope() noexcept {
    return depth > 0;
}

} // namespace sx::platform
