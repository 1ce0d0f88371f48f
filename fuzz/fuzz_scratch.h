#pragma once
// Where fuzz targets that save put their files: one file per process and
// extension, in memory-backed /dev/shm when there is one (saves sync what
// they write, which a disk makes slow), removed when the process ends.

#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace sx::fuzz {

class ScratchFile {
public:
    explicit ScratchFile(std::string_view extension) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                                 ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path();
        path_ =
            (folder / ("sonorix-fuzz-" + std::to_string(::getpid()) + "." + std::string(extension)))
                .string();
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace sx::fuzz
