// Past loading: a hostile but loadable sample file is saved in every format
// and loaded back. Only loading may refuse the input; every save must load
// again, and RIFF WAVE, which stores every value as it is, must give back
// the same sample.

#include "app/errors.h"
#include "app/message_sink.h"
#include "cli/module_dump.h"
#include "files/module_file.h"
#include "fuzz_scratch.h"
#include "model/module.h"
#include "samples/sample_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
            std::abort();
        }
        if (format == sx::SampleSaveFormat::Wave &&
            (back.sampleData(0) == nullptr || sx::sampleSha256(*back.sampleData(0)) != fingerprint))
            std::abort();
    }
    return 0;
}
