// Opening hostile bytes from memory: the compressed wrapper (and anything
// that only looks like it) is unpacked, then everything is read back
// through every kind of reader.

#include "app/errors.h"
#include "files/module_file.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sx::ModuleFile file;
    try {
        file.openMemory("fuzz.srx", std::span(data, size));
        const std::uint64_t total = file.size();
        // Offset tables sized from the content, records, numbers in both
        // byte orders, then plain reads to the end.
        if (total >= 4) {
            const std::uint32_t count = file.readU32();
            try {
                (void)file.readU32Array(count);
            } catch (const sx::SX_EOF&) {
            }
        }
        file.seek(total / 3);
        (void)file.readRecord(sx::FieldDescriptor("WWBBBCSLU"));
        (void)file.readU32LE();
        (void)file.readU16LE();
        file.seekRelative(-3);
        std::uint8_t buffer[777];
        for (;;)
            file.read(buffer);
    } catch (const sx::SX_Error&) {
    } catch (const sx::SX_EOF&) {
    }
    return 0;
}
