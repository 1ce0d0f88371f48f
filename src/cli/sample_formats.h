#pragma once
// Sample file formats as the command line names them: by name (--format)
// or by a file's extension.

#include "samples/sample_file.h"

#include <optional>
#include <string_view>

namespace sx::cli {

// wav, aiff, maud, 8svx, raw-signed, raw-unsigned.
std::optional<SampleSaveFormat> sampleFormatByName(std::string_view name);
// .wav, .aif/.aiff, .maud, .8svx/.svx/.iff, .raw (signed); nullopt for
// anything else.
std::optional<SampleSaveFormat> sampleFormatForPath(std::string_view path);

inline constexpr std::string_view kSampleFormatNames = "wav|aiff|maud|8svx|raw-signed|raw-unsigned";

} // namespace sx::cli
