// The whole load path of a module file held in memory: the file layer
// (PP20, the LZO wrapper), recognition and the module reader. Any input
// must end in a module or an SX_Error, never in a crash.

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/module_loader.h"
#include "model/module.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sx::SilentSink sink;
    static sx::ScopedMessageSink scope(sink);
    try {
        const sx::LoadedModule loaded = sx::loadModuleFromMemory("fuzz.srx", std::span(data, size));
        (void)loaded.module->songCount();
    } catch (const sx::SX_Error&) {
    }
    return 0;
}
