// XM import of hostile input, whatever its signature says.

#include "files/import/tracker_importers.h"
#include "import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return sx::fuzz::importOnce(data, size, "fuzz.xm",
                                [](sx::ModuleFile& file) { return sx::importXm(file); });
}
