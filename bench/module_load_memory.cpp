// Peak memory of a module load, measured in a process of its own:
//   module_load_memory save FILE   writes the large benchmark module
//   module_load_memory load FILE   loads it and reports the peak resident
//                                  size next to the module's size in memory
//   module_load_memory dump FILE   loads any module and writes its dump to
//                                  nowhere: the peak beside the dump's size

#include "app/message_sink.h"
#include "cli/module_dump.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "large_module.h"
#include "model/module.h"

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <sys/resource.h>

namespace {

// Counts what is written and keeps none of it.
class CountingBuffer final : public std::streambuf {
public:
    std::uint64_t count = 0;

protected:
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::uint64_t>(n);
        return n;
    }
};

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: module_load_memory save|load|dump FILE\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    sx::registerTrackerImporters();
    if (mode == "save") {
        sx::SaveOptions options;
        options.skipOverwriteCheck = true;
        sx::saveModuleFile(*sx::bench::makeLargeModule(), argv[2], options);
        return 0;
    }
    const long before = peakKiB();
    const sx::LoadedModule loaded = sx::loadModuleFile(argv[2]);
    const long after = peakKiB();
    if (mode == "dump") {
        CountingBuffer counter;
        std::ostream out(&counter);
        sx::writeModuleDump(out, *loaded.module, loaded.warnings.items());
        std::printf("dump %.1f MiB, peak RSS after load %.1f MiB, after dump %.1f MiB\n",
                    static_cast<double>(counter.count) / (1024.0 * 1024.0), after / 1024.0,
                    peakKiB() / 1024.0);
        return 0;
    }
    const double model = static_cast<double>(sx::bench::modelBytes(*loaded.module)) / 1024.0;
    std::printf("model %.1f MiB, peak RSS before load %.1f MiB, after load %.1f MiB, "
                "ratio peak/model %.2f\n",
                model / 1024, before / 1024.0, after / 1024.0, after / model);
    return 0;
}
