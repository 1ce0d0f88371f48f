// Feeds arbitrary bytes to the programmable keys reader ("SXK1", the
// ProgKeys.cfg file). Whatever it reads must write and read back the same.

#include "app/errors.h"
#include "fuzz_scratch.h"
#include "tracker_editing/programmable_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sx::fuzz::ScratchFile input("sxk");
    static const sx::fuzz::ScratchFile again("sxk2");
    std::FILE* file = std::fopen(input.path().c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    sx::ProgrammableKeys keys;
    try {
        keys.read(input.path());
    } catch (const sx::SX_Error&) {
        // Refused files may still have set keys before the failure.
    }
    for (int index = 0; index < sx::ProgrammableKeys::kKeys; ++index) {
        const sx::ProgrammableKey& key = keys.key(index);
        if (key.cell.note.note > sx::note::LastValid || key.cell.note.instrument > 63)
            __builtin_trap();
        if (key.range &&
            (key.range->lines() < 1 || key.range->tracks() < 1 || key.range->pages() < 1))
            __builtin_trap();
    }
    try {
        keys.write(again.path());
        sx::ProgrammableKeys read;
        read.read(again.path());
        if (!(read == keys)) __builtin_trap();
    } catch (const sx::SX_Error&) {
        __builtin_trap(); // our own file must read
    }
    return 0;
}
