// Feeds arbitrary bytes to the sample-file readers (every format is told by
// its first bytes), as a file the user picked would.

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/module_file.h"
#include "model/module.h"
#include "samples/sample_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sx::SilentSink sink;
    static sx::ScopedMessageSink scope(sink);
    sx::Module module;
    try {
        sx::ModuleFile file;
        file.openMemory("fuzz.smp", {data, size});
        sx::loadSampleFile(module, 0, file, false);
    } catch (const sx::SX_Error&) {
    } catch (const sx::SX_EOF&) {
    }
    return 0;
}
