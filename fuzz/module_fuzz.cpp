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

namespace {

class SilentSink final : public sx::MessageSink {
public:
    sx::MessageResult show(const sx::Message&) override { return sx::MessageResult::Ok; }
    void post(const sx::Message&) override {}
    void status(std::string_view) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentSink sink;
    static sx::ScopedMessageSink scope(sink);
    try {
        const sx::LoadedModule loaded = sx::loadModuleFromMemory("fuzz.srx", std::span(data, size));
        (void)loaded.module->songCount();
    } catch (const sx::SX_Error&) {
    }
    return 0;
}
