// PP20 unpacking of hostile input: every input is made a PP20 file (the
// magic is put in front) and opened through the file layer, which unpacks
// it at once; whatever unpacks is read to the end.

#include "app/errors.h"
#include "files/module_file.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file{'P', 'P', '2', '0'};
    file.insert(file.end(), data, data + size);
    sx::ModuleFile module;
    try {
        module.openMemory("fuzz.pp", file);
        std::uint8_t buffer[4096];
        for (;;)
            module.read(buffer);
    } catch (const sx::SX_Error&) {
    } catch (const sx::SX_EOF&) {
    }
    return 0;
}
