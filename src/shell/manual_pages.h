#pragma once
// Which page of the manual Help > Help Topics (F1) opens for the window the
// user is in: the main window's own page, or the section of the window's
// page named after its title ("Find & Replace" -> windows.html#find-replace).
// The manual's test checks that each window's section exists.

#include <string>
#include <string_view>

namespace sx {

inline constexpr std::string_view kManualMainWindowPage = "main-window.html";

// The anchor a window title's section has: lower case, every run of other
// characters than letters and digits one '-', none at the ends; a part in
// parentheses at the end (a count, a total) is left out.
[[nodiscard]] std::string manualAnchor(std::string_view title);
// The page (with its anchor) for a window; the main window's page when
// `mainWindow` is set or the title is empty. Windows explained on a page of
// their own (the plugin windows, on the plugins page) open there.
[[nodiscard]] std::string manualPageFor(std::string_view title, bool mainWindow);

} // namespace sx
