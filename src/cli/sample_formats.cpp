#include "cli/sample_formats.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sx::cli {

namespace {

struct Named {
    std::string_view name;
    SampleSaveFormat format;
};

// Names are compared case-sensitively. raw-unsigned can be chosen only here, because kByExtension
// sends .raw to RawSigned.
constexpr Named kByName[] = {
    {"wav", SampleSaveFormat::Wave},
    {"aiff", SampleSaveFormat::Aiff},
    {"maud", SampleSaveFormat::Maud},
    {"8svx", SampleSaveFormat::Svx8},
    {"raw-signed", SampleSaveFormat::RawSigned},
    {"raw-unsigned", SampleSaveFormat::RawUnsigned},
};

constexpr Named kByExtension[] = {
    {"wav", SampleSaveFormat::Wave},  {"aif", SampleSaveFormat::Aiff},
    {"aiff", SampleSaveFormat::Aiff}, {"maud", SampleSaveFormat::Maud},
    {"8svx", SampleSaveFormat::Svx8}, {"svx", SampleSaveFormat::Svx8},
    {"iff", SampleSaveFormat::Svx8},  {"raw", SampleSaveFormat::RawSigned},
};

} // namespace

std::optional<SampleSaveFormat> sampleFormatByName(std::string_view name) {
    for (const Named& named : kByName)
        if (named.name == name) return named.format;
    return std::nullopt;
}

std::optional<SampleSaveFormat> sampleFormatForPath(std::string_view path) {
    // The dot must come after the last slash, so "dir.v2/out" has no extension, while "out.WAV"
    // gives "wav". A trailing dot gives an empty extension, which matches no entry.
    const auto slash = path.find_last_of('/');
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Named& named : kByExtension)
        if (named.name == extension) return named.format;
    return std::nullopt;
}

} // namespace sx::cli
