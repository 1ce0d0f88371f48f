/*
 * Turns a window title into the manual page and section that Help opens for it. manualAnchor
 * reduces the title to a lower-case slug, and manualPageFor compares that slug with the slugs of
 * the few windows that have a page of their own before it falls back to a section of the windows
 * page.
 */
#include "shell/manual_pages.h"

namespace sx {

std::string manualAnchor(std::string_view title) {
    // A closing part in parentheses is cut at its last " (", so "Find & Replace (3)" gives "Find &
    // Replace"; a title that does not end in ')' keeps all of it.
    if (const std::size_t open = title.rfind(" (");
        open != std::string_view::npos && title.ends_with(')'))
        title = title.substr(0, open);
    std::string anchor;
    bool gap = false;
    for (const char c : title) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool upper = c >= 'A' && c <= 'Z';
        if (!letter && !upper) {
            gap = true;
            continue;
        }
        // A '-' is added only between two kept characters, so runs at either end give none: " Find
        // & Replace " becomes "find-replace".
        if (gap && !anchor.empty()) anchor += '-';
        gap = false;
        anchor += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return anchor;
}

namespace {

struct OwnPage {
    std::string_view title;
    std::string_view page;
};
constexpr OwnPage kOwnPages[] = {
    {"Plugins", "plugins.html#plugins-window"},
    {"Plugin Parameters", "plugins.html#plugin-parameters"},
    {"Plugin Effect", "plugins.html#sample-editor"},
};

} // namespace

std::string manualPageFor(std::string_view title, bool mainWindow) {
    const std::string anchor = manualAnchor(title);
    if (mainWindow || anchor.empty()) return std::string(kManualMainWindowPage);
    for (const OwnPage& own : kOwnPages)
        if (manualAnchor(own.title) == anchor) return std::string(own.page);
    return "windows.html#" + anchor;
}

} // namespace sx
