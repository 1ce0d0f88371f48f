/*
 * Builds small test files byte by byte and imports them without the loader. Bytes appends values
 * in either byte order, zero-padded text and raw runs; padTo and the put calls write at absolute
 * positions and grow the image with zeros first. trackerSignature finds the format from its magic
 * text, and importBytes opens the bytes as a memory file and passes them to the importer for that
 * format.
 */
#include "import_test_support.h"

#include "app/warning_list.h"
#include "files/import/tracker_importers.h"
#include "files/module_file.h"
#include "model/module.h"

#include <cstring>
#include <stdexcept>

namespace sx::test {

Bytes& Bytes::u8(unsigned value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

Bytes& Bytes::le16(unsigned value) {
    // Low byte first.
    return u8(value & 0xFF).u8((value >> 8) & 0xFF);
}

Bytes& Bytes::le32(std::uint32_t value) {
    return le16(value & 0xFFFF).le16(value >> 16);
}

Bytes& Bytes::be16(unsigned value) {
    // High byte first, as MOD headers store words.
    return u8((value >> 8) & 0xFF).u8(value & 0xFF);
}

Bytes& Bytes::text(std::string_view text, std::size_t width) {
    // Text longer than width is cut off; shorter text is padded with zeros.
    for (std::size_t i = 0; i < width; ++i)
        u8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    return *this;
}

Bytes& Bytes::raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes& Bytes::fill(std::size_t count, std::uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

Bytes& Bytes::padTo(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
    return *this;
}

Bytes& Bytes::putLe16(std::size_t at, unsigned value) {
    // Padding first lets a write past the end grow the image rather than index out of range.
    padTo(at + 2);
    bytes_[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes_[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    return *this;
}

Bytes& Bytes::putLe32(std::size_t at, std::uint32_t value) {
    putLe16(at, value & 0xFFFF);
    return putLe16(at + 2, value >> 16);
}

TrackerSignature trackerSignature(std::span<const std::uint8_t> bytes) {
    const auto at = [&](std::size_t offset, std::string_view text) {
        return bytes.size() >= offset + text.size() &&
               std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
    };
    if (at(0, "IMPM")) return {TrackerKind::It, 0};
    if (at(0, "Extended Module: ")) return {TrackerKind::Xm, 0};
    // The MOD tag sits at 1080..1083, so shorter files skip every MOD check.
    if (bytes.size() >= 1084) {
        const char* tag = reinterpret_cast<const char*>(bytes.data() + 1080);
        if (at(1080, "M.K.") || at(1080, "FLT4") || at(1080, "M!K!")) return {TrackerKind::Mod, 4};
        if (at(1080, "SORX")) return {TrackerKind::Mod, 8};
        if (tag[0] >= '1' && tag[0] <= '9' && at(1081, "CHN"))
            return {TrackerKind::Mod, tag[0] - '0'};
        // Two-digit tags run 10..39, and only counts up to 32 count as MOD.
        if (tag[0] >= '1' && tag[0] <= '3' && tag[1] >= '0' && tag[1] <= '9' && at(1082, "CH")) {
            const int channels = (tag[0] - '0') * 10 + (tag[1] - '0');
            if (channels <= 32) return {TrackerKind::Mod, channels};
        }
    }
    // Tested after the MOD tags, so a file carrying one of those at 1080 is taken as MOD.
    if (at(44, "SCRM") && bytes.size() >= 30 && bytes[28] == 0x1A && bytes[29] == 0x10)
        return {TrackerKind::S3m, 0};
    return {};
}

std::unique_ptr<Module> importBytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                    WarningList* warnings) {
    // Takes the XM importer's warnings when the caller gives no list.
    WarningList dropped;
    ModuleFile file;
    file.openMemory(name, bytes);
    const TrackerSignature signature = trackerSignature(bytes);
    switch (signature.kind) {
    case TrackerKind::Mod:
        return importMod(file, signature.modChannels);
    case TrackerKind::S3m:
        return importS3m(file);
    case TrackerKind::Xm:
        return importXm(file, warnings != nullptr ? *warnings : dropped);
    case TrackerKind::It:
        return importIt(file);
    case TrackerKind::Unknown:
        break;
    }
    // An unknown signature throws rather than returning null.
    throw std::runtime_error("not a tracker module");
}

} // namespace sx::test
