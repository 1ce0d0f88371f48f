// MOD import of hostile input. The channel count comes from the tag as the
// loader reads it, and is 4 when the tag names none.

#include "files/format_recognition.h"
#include "files/import/tracker_importers.h"
#include "import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return sx::fuzz::importOnce(data, size, "fuzz.mod", [&](sx::ModuleFile& file) {
        int channels = 4;
        try {
            const sx::Recognition recognition =
                sx::recognizeModule(std::span(data, size), "fuzz.mod");
            if (recognition.kind == sx::ModuleKind::Mod) channels = recognition.modChannels;
        } catch (const sx::SX_Error&) {
        }
        return sx::importMod(file, channels);
    });
}
