#pragma once
// The program's command line: words beginning with "/" are switches and
// skipped, the first other word names a module to open. Under Linux an
// absolute path also begins with "/", so such a word is a switch only when
// no file of that name exists.
//
// The desktop program's own option "--gallery DIR [FILE]" is taken out
// before the rest is read.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sx {

struct CommandLine {
    std::optional<std::string> moduleToOpen;
    // "--gallery DIR [FILE]": write screenshots of every window into DIR.
    std::optional<std::string> galleryDirectory;
};

// Reads the words after the program name. `fileExists` decides whether a
// word beginning with "/" is a path after all.
CommandLine readCommandLine(std::span<const std::string> words,
                            const std::function<bool(const std::string&)>& fileExists);

} // namespace sx
