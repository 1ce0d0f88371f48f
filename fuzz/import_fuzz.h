#pragma once
// The body shared by the importer fuzz targets: hostile bytes go through
// one importer, which may refuse them only with our own errors.

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/module_file.h"
#include "model/module.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sx::fuzz {

template <typename Import>
int importOnce(const std::uint8_t* data, std::size_t size, std::string_view name, Import import) {
    static SilentSink sink;
    static ScopedMessageSink scope(sink);
    ModuleFile file;
    try {
        file.openMemory(name, std::span(data, size));
        std::unique_ptr<Module> module = import(file);
        // Whatever was built must be whole: walk the cells of every block.
        unsigned sum = 0;
        for (const Block& block : module->currentSong().blocks())
            for (int line = 0; line < block.lines(); ++line)
                sum += block.note(line, block.tracks() - 1).note;
        (void)sum;
    } catch (const SX_Error&) {
    } catch (const SX_EOF&) {
    }
    return 0;
}

} // namespace sx::fuzz
