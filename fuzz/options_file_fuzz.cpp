// Reads arbitrary bytes as an options file, then checks that the file we
// write from the result reads back to the same file.

#include "app/errors.h"
#include "app/options/options.h"
#include "app/options/options_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    sx::Options table;
    sx::MemoryByteSource source(input);
    try {
        sx::readOptionsStream(table, source, "fuzz.cfg");
    } catch (const sx::SX_Error&) {
    }

    // Once every row has been set through the file, writing and reading again
    // must change nothing.
    sx::Options copy;
    const std::string first = sx::formatOptionsFile(table);
    sx::MemoryByteSource firstSource(first);
    sx::readOptionsStream(copy, firstSource, "first.cfg");
    const std::string second = sx::formatOptionsFile(copy);
    sx::MemoryByteSource secondSource(second);
    sx::readOptionsStream(copy, secondSource, "second.cfg");
    if (sx::formatOptionsFile(copy) != second) std::abort();
    return 0;
}
