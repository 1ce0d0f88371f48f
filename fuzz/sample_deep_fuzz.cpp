// Past loading: a hostile but loadable sample file is saved in every format
// and loaded back. Only loading may refuse the input; every save must load
// again, and RIFF WAVE, which stores every value as it is, must give back
// the same sample. A raw save has no header: when its first bytes happen to
// read as another format's ("fLaC", "RIFF", ...), the loader takes it for
// that format, as it must, and may refuse it.

#include "app/errors.h"
#include "app/message_sink.h"
#include "cli/module_dump.h"
#include "files/module_file.h"
#include "fuzz_scratch.h"
#include "model/module.h"
#include "samples/sample_file.h"
#include "samples/sound_library.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Whether a raw file's first bytes name a format the loader recognises.
bool rawReadsAsAnotherFormat(const std::string& path) {
    std::array<std::uint8_t, 4> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    if (in.gcount() < static_cast<std::streamsize>(head.size())) return false;
    for (const char* magic : {"RIFF", "SAFF", "FORM", "QSH\0"})
        if (std::memcmp(head.data(), magic, head.size()) == 0) return true;
    return sx::libraryFormatOf(head, path).has_value();
}

bool isRaw(sx::SampleSaveFormat format) {
    return format == sx::SampleSaveFormat::RawUnsigned ||
           format == sx::SampleSaveFormat::RawSigned;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sx::SilentSink sink;
    static sx::ScopedMessageSink scope(sink);
    sx::Module module;
    try {
        sx::ModuleFile file;
        file.openMemory("fuzz.smp", {data, size});
        sx::loadSampleFile(module, 0, file, false);
    } catch (const sx::SX_Error&) {
        return 0;
    } catch (const sx::SX_EOF&) {
        return 0;
    }
    const sx::SampleData* loaded = module.sampleData(0);
    if (loaded == nullptr) return 0;
    const std::string fingerprint = sx::sampleSha256(*loaded);

    static const sx::fuzz::ScratchFile scratch("smp");
    const std::string& path = scratch.path();
    for (const sx::SampleSaveFormat format :
         {sx::SampleSaveFormat::Wave, sx::SampleSaveFormat::Aiff, sx::SampleSaveFormat::Maud,
          sx::SampleSaveFormat::Svx8, sx::SampleSaveFormat::RawUnsigned,
          sx::SampleSaveFormat::RawSigned}) {
        sx::Module back;
        try {
            sx::saveSampleFile(module, 0, path, format, sx::OpenForWriting{false, true});
            sx::loadSampleFile(back, 0, path, false);
        } catch (const sx::SX_Error&) {
            if (!isRaw(format) || !rawReadsAsAnotherFormat(path)) std::abort();
            continue;
        }
        if (format == sx::SampleSaveFormat::Wave &&
            (back.sampleData(0) == nullptr || sx::sampleSha256(*back.sampleData(0)) != fingerprint))
            std::abort();
    }
    return 0;
}
