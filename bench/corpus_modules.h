#pragma once
// The tracker modules of the corpus (MOD, S3M, XM and IT files, named by
// their format), sorted; none when the folder is missing.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace sx::bench {

inline const std::filesystem::path kCorpus = "../shared/corpus";

inline std::vector<std::filesystem::path>
corpusModules(const std::filesystem::path& corpus = kCorpus) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    if (!std::filesystem::is_directory(corpus, error)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("mod_") || name.starts_with("s3m_") || name.starts_with("xm_") ||
            name.starts_with("it_"))
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace sx::bench
