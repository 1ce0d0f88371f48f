// Feeds arbitrary bytes to the synthsound file reader through the sample
// loader, which hands files starting with "QSH\0" to it, as a file the user
// picked in the synth editor's Load Instrument would.

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/module_file.h"
#include "model/module.h"
#include "samples/sample_file.h"
#include "synth_editing/synth_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sx::SilentSink sink;
    static sx::ScopedMessageSink scope(sink);
    // Every input is taken as a synthsound file: the magic goes in front.
    std::vector<std::uint8_t> bytes = {'Q', 'S', 'H', 0};
    bytes.insert(bytes.end(), data, data + size);
    sx::Module module;
    try {
        sx::ModuleFile file;
        file.openMemory("fuzz.sxsyn", bytes);
        sx::loadSampleFile(module, 0, file, false, &sx::loadSynthSoundFile);
    } catch (const sx::SX_Error&) {
    } catch (const sx::SX_EOF&) {
    }
    return 0;
}
