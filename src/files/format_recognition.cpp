/*
 * Sorts a file's first bytes into our own format with its version digit, IT, XM, MOD with its
 * channel count or S3M, by fixed signatures at fixed offsets, and throws SX_Error_File with a
 * reason for everything else. The span overload checks in a set order: old SRX files and packers
 * are refused first, then our own, IT and XM, then MOD and S3M. The file overload reads up to 1084
 * bytes and puts the position back to 0 around the read.
 */
#include "files/format_recognition.h"

#include "app/errors.h"
#include "files/module_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace sx {

namespace {

// The MOD signature at 1080..1083 is the furthest any check looks.
constexpr std::size_t kHeadBytes = 1084;

bool bytesAre(std::span<const std::uint8_t> head, std::size_t at, std::string_view text) {
    if (head.size() < at + text.size()) return false;
    return std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Used only for the rest of the XM signature, so "Extended Module: " matches as well as "Extended
// module: ".
bool bytesAreIgnoringCase(std::span<const std::uint8_t> head, std::size_t at,
                          std::string_view text) {
    if (head.size() < at + text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(head[at + i]))
            return false;
    return true;
}

bool isDigit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

// The channel count a MOD signature at 1080 gives, or 0.
int modChannels(std::span<const std::uint8_t> head) {
    if (head.size() < 1084) return 0;
    if (bytesAre(head, 1080, "M.K.") || bytesAre(head, 1080, "FLT4") ||
        bytesAre(head, 1080, "M!K!"))
        return 4;
    if (bytesAre(head, 1080, "SORX")) return 8;
    const std::uint8_t* sig = head.data() + 1080;
    // One digit then "CHN": "6CHN" gives 6.
    if (sig[0] >= '1' && sig[0] <= '9' && bytesAre(head, 1081, "CHN")) return sig[0] - '0';
    // Two digits then "CH", at most 32: "16CH" gives 16, "33CH" gives 0.
    if (sig[0] >= '1' && sig[0] <= '3' && isDigit(sig[1]) && bytesAre(head, 1082, "CH")) {
        const int channels = (sig[0] - '0') * 10 + (sig[1] - '0');
        if (channels <= 32) return channels;
    }
    return 0;
}

[[noreturn]] void refuse(std::string_view format, std::string_view name) {
    throw SX_Error_File(format, name);
}

} // namespace

Recognition recognizeModule(std::span<const std::uint8_t> head, std::string_view name) {
    // Every check in this block needs four bytes; the MOD and S3M checks below test their own
    // offsets, so a shorter file reaches the final refusal.
    if (head.size() >= 4) {
        if (bytesAre(head, 0, "SRX")) {
            // Any other fourth byte after "SRX" falls through to the checks below.
            switch (head[3]) {
            case 0x02:
                refuse(
                    "File \"%s\" is an ancient SRX 1.12 file\nIt must be converted on the Amiga.",
                    name);
            case 0x03:
                refuse(
                    "File \"%s\" is a very old SRX 2.00 file\nIt must be converted on the Amiga.",
                    name);
            case 0x04:
                refuse("File \"%s\" is an old SRX Song+Samples file\nIt must be converted on the "
                       "Amiga.",
                       name);
            default:
                break;
            }
        }
        for (std::string_view packer : {"PX20", "PP20", "SFCD", "SFHD", "XPKF"})
            if (bytesAre(head, 0, packer))
                refuse("File \"%s\" is compressed.\nIt must be decompressed on the Amiga.", name);
        if (bytesAre(head, 0, "QXD")) {
            // Versions '0' to '3' are read; a higher byte is refused, and a lower one falls
            // through.
            if (head[3] >= '0' && head[3] <= '3')
                return {ModuleKind::Sonorix, static_cast<char>(head[3]), 0};
            if (head[3] > '3') refuse("File \"%s\" requires a newer version\nof Sonorix.", name);
        }
        if (bytesAre(head, 0, "IMPM")) return {ModuleKind::It, 0, 0};
        if (bytesAre(head, 0, "Exte") && bytesAreIgnoringCase(head, 4, "nded module: "))
            return {ModuleKind::Xm, 0, 0};
    }
    if (const int channels = modChannels(head); channels > 0) return {ModuleKind::Mod, 0, channels};
    // Besides "SCRM" at 44, bytes 28 and 29 must be 0x1A and 0x10.
    if (bytesAre(head, 44, "SCRM") && head.size() >= 30 && head[28] == 0x1A && head[29] == 0x10)
        return {ModuleKind::S3m, 0, 0};
    refuse("File \"%s\" is not a SRX/Sonorix module!", name);
}

// An empty file gives an empty head and so the "not a SRX/Sonorix module" refusal.
Recognition recognizeModule(ModuleFile& file) {
    file.seek(0);
    const auto available =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kHeadBytes));
    std::vector<std::uint8_t> head(available);
    if (available > 0) file.readExact(head);
    file.seek(0);
    return recognizeModule(head, file.name());
}

} // namespace sx
