// Peak memory of a module load, measured in a process of its own:
//   module_load_memory save FILE   writes the large benchmark module
//   module_load_memory load FILE   loads it and reports the peak resident
//                                  size next to the module's size in memory

#include "app/message_sink.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "large_module.h"
#include "model/module.h"

#include <cstdio>
#include <string_view>
#include <sys/resource.h>

namespace {

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: module_load_memory save|load FILE\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode == "save") {
        sx::SaveOptions options;
        options.skipOverwriteCheck = true;
        sx::saveModuleFile(*sx::bench::makeLargeModule(), argv[2], options);
        return 0;
    }
    const long before = peakKiB();
    const sx::LoadedModule loaded = sx::loadModuleFile(argv[2]);
    const long after = peakKiB();
    const double model = static_cast<double>(sx::bench::modelBytes(*loaded.module)) / 1024.0;
    std::printf("model %.1f MiB, peak RSS before load %.1f MiB, after load %.1f MiB, "
                "ratio peak/model %.2f\n",
                model / 1024, before / 1024.0, after / 1024.0, after / model);
    return 0;
}
