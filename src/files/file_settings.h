#pragma once
// Settings and hooks of the file layer that belong to the application.

namespace sx {

// Whether opening an existing file for writing asks first ("Misc Options:
// Warn Before Overwriting Files"). The options table sets this when the
// option changes; it is on until then.
bool warnBeforeOverwriting();
void setWarnBeforeOverwriting(bool warn);

// Called with true when the first file opens and with false when the last
// open file closes, so that a user interface can show its wait cursor.
// The core shows nothing itself. Pass nullptr to remove the hook.
using FileBusyHook = void (*)(bool busy);
void setFileBusyHook(FileBusyHook hook);

namespace detail {
// ModuleFile reports its opens and closes here.
void fileOpened();
void fileClosed();
} // namespace detail

} // namespace sx
