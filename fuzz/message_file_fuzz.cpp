// Feeds arbitrary bytes to the stored MIDI message loader (".sxmsg").

#include "app/errors.h"
#include "files/module_file.h"
#include "midi/messages/message_file.h"
#include "model/midi_message.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        sx::ModuleFile file;
        file.openMemory("fuzz.sxmsg", {data, size});
        const auto message = sx::readMessageFile(file);
        // A message never holds more than the file, nor more than 1 MiB.
        if (message->length() > file.size() || message->length() > sx::kMaxMessageFileData)
            __builtin_trap();
    } catch (const sx::SX_Error&) {
    }
    return 0;
}
