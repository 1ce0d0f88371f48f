#pragma once
// The boundary of every slot and event handler: an SX_Error leaving the
// work is reported in its message box (SX_Error_Cancel shows nothing) and
// the program goes on.

#include "app/errors.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace sx::ui {

// Returns false when an error was caught.
inline bool guardedCall(const std::function<void()>& work) {
    return guardedRun(work);
}

// Wraps a slot so that connect() calls it guarded. A slot that takes
// nothing ignores the signal's arguments (clicked(bool) and the like).
template <typename F> auto guarded(F work) {
    return [work = std::move(work)](auto&&... args) {
        guardedRun([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                work(std::forward<decltype(args)>(args)...);
            else
                work();
        });
    };
}

} // namespace sx::ui
