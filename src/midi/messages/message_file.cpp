#include "midi/messages/message_file.h"

#include "app/errors.h"
#include "files/file_messages.h"
#include "files/module_file.h"
#include "model/alloc.h"
#include "model/midi_message.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sx {

namespace {

using Tag = std::array<std::uint8_t, 4>;

constexpr Tag tag(std::string_view text) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
            static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

constexpr Tag kMagic = tag(kMessageFileMagic);
constexpr Tag kName = tag("NAME");
constexpr Tag kData = tag("DATA");
constexpr std::uint32_t kNameLength = MidiMessage::kMaxNameLength;

// Reads the chunks after the magic. False when a chunk does not fit in the
// file: the file is then taken as raw bytes.
bool readChunks(ModuleFile& file, std::uint64_t size, MidiMessage& message) {
    for (;;) {
        const std::uint64_t pos = file.tell();
        if (pos + 8 > size) return true;
        Tag id{};
        file.readExact(id);
        const std::uint32_t length = file.readU32();
        if (length > size - pos - 8) return false;
        if (id == kData && length > 0 && length <= kMaxMessageFileData) {
            auto bytes = allocateVector<std::uint8_t>(length);
            file.readExact(bytes);
            message.assign(std::move(bytes));
        } else if (id == kName && length > 0 && length <= kNameLength) {
            std::array<char, kNameLength> name{};
            file.readExact({reinterpret_cast<std::uint8_t*>(name.data()), length});
            message.setName({name.data(), strnlen(name.data(), length)});
        } else {
            // Other chunks, and "DATA" of no or too many bytes, are passed
            // over whole, so that their bytes are never taken for a header.
            file.seekRelative(length);
        }
    }
}

std::unique_ptr<MidiMessage> readMessageBytes(ModuleFile& file) {
    auto message = std::make_unique<MidiMessage>();
    const std::uint64_t size = file.size();
    if (size > kMagic.size()) {
        file.seek(0);
        Tag magic{};
        file.readExact(magic);
        if (magic == kMagic && readChunks(file, size, *message)) return message;
    }
    if (size > kMaxMessageFileData) throw SX_Error_File(kMessageFileTooLarge, file.name());
    file.seek(0);
    auto bytes = allocateVector<std::uint8_t>(static_cast<std::size_t>(size));
    if (!bytes.empty()) file.readExact(bytes);
    message->assign(std::move(bytes));
    return message;
}

} // namespace

std::unique_ptr<MidiMessage> readMessageFile(ModuleFile& file) {
    try {
        return readMessageBytes(file);
    } catch (const SX_EOF&) {
        // Every count is checked against the size first; a file that still
        // ends early (it changed under us) is a read error.
        throw SX_Error_File(kReadError, file.name());
    }
}

std::unique_ptr<MidiMessage> loadMessageFile(std::string_view path) {
    ModuleFile file;
    file.openRead(path);
    auto message = readMessageFile(file);
    file.close();
    return message;
}

void writeMessageFile(const MidiMessage& message, ModuleFile& file, bool raw) {
    if (!raw) {
        file.write(kMagic);
        if (!message.name().empty()) {
            std::array<std::uint8_t, kNameLength> name{};
            std::copy_n(message.name().begin(),
                        std::min<std::size_t>(message.name().size(), kNameLength), name.begin());
            file.write(kName);
            file.writeU32(kNameLength);
            file.write(name);
        }
        file.write(kData);
        file.writeU32(message.length());
    }
    if (message.length() > 0) file.write(message.data());
}

void saveMessageFile(const MidiMessage& message, std::string_view path, bool raw) {
    ModuleFile file;
    file.openWrite(path);
    writeMessageFile(message, file, raw);
    file.close();
}

} // namespace sx
