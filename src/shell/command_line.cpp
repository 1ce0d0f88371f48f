#include "shell/command_line.h"

namespace sx {

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i == line.size()) break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            word = std::string(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !blank(line[i]))
                ++i;
            word = std::string(line.substr(start, i - start));
        }
        words.push_back(std::move(word));
    }
    return words;
}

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
