#include "shell/command_line.h"

namespace sx {

CommandLine readCommandLine(std::span<const std::string> words,
                            const std::function<bool(const std::string&)>& fileExists) {
    CommandLine result;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--gallery" && i + 1 < words.size()) {
            result.galleryDirectory = words[++i];
            continue;
        }
        rest.push_back(words[i]);
    }
    for (std::string word : rest) {
        // A word handed over with its quotes (by a launcher that quotes
        // for another system) is the text between them.
        if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
            word = word.substr(1, word.size() - 2);
        if (word.empty()) continue;
        if (word.front() == '/' && !fileExists(word)) continue;
        result.moduleToOpen = word;
        break;
    }
    return result;
}

} // namespace sx
