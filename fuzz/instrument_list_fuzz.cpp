// Feeds arbitrary text to the instrument list reader.

#include "app/errors.h"
#include "samples/instrument_pool.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads the input as instrument list text, writes the pool back as list text, and reads that into
// a fresh pool, trapping if the directory counts differ; an SX_Error from either read ends the run
// quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sx::InstrumentPool pool;
    try {
        pool.readListText({reinterpret_cast<const char*>(data), size}, "fuzz.txt", true);
        sx::InstrumentPool back;
        back.readListText(pool.listText(), "again.txt", false);
        if (!(back.directories().size() == pool.directories().size())) __builtin_trap();
    } catch (const sx::SX_Error&) {
    }
    return 0;
}
