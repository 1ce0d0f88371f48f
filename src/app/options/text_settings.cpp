/*
 * Reads and writes the option texts of the two default folders and the tracker font. Each object
 * calls its listener whenever a value is stored, including by a successful read.
 */
#include "app/options/text_settings.h"

#include "app/options/text_scan.h"

#include <algorithm>

namespace sx {

void DefaultDirectories::set(Which which, std::string_view path) {
    (which == Which::Module ? module_ : instrument_) = std::string(path);
    if (listener_) listener_(which);
}

std::string DefaultDirectories::fileText(Which which) const {
    return '"' + get(which) + '"';
}

void DefaultDirectories::readText(Which which, std::string_view text) {
    if (text.empty()) return;
    set(which, text.substr(0, std::min(text.size(), kMaxLength)));
}

void TrackerFontSetting::set(TrackerFontChoice choice) {
    choice_ = std::move(choice);
    if (listener_) listener_();
}

std::string TrackerFontSetting::fileText() const {
    if (choice_.isDefault) return "Default";
    return choice_.face + '/' + std::to_string(choice_.points) + '/' +
           std::to_string(choice_.height);
}

void TrackerFontSetting::readText(std::string_view text) {
    if (text == "Default") {
        resetToDefault();
        return;
    }
    const std::size_t slash = text.find('/');
    // The slash's index is the face length: 0 rejects an empty face and more than 32 rejects a
    // long one. "Face/10/-13" gives points 10 and height -13. Any failure returns before set, so
    // the old choice stays and the listener is not called.
    if (slash == 0 || slash == std::string_view::npos || slash > TrackerFontChoice::kMaxFace)
        return;
    TrackerFontChoice choice;
    choice.isDefault = false;
    choice.face = std::string(text.substr(0, slash));
    textscan::Scanner scanner(text.substr(slash));
    if (!scanner.literal('/') || !scanner.number(choice.points) || !scanner.literal('/') ||
        !scanner.number(choice.height))
        return;
    set(std::move(choice));
}

} // namespace sx
