// `--import-level`: its values, and the load options every command uses
// leveling imported songs unless it says format.

#include "cli/load_options.h"

#include <gtest/gtest.h>

namespace sx::cli {
namespace {

TEST(ImportLevelOption, FormatKeepsTheFormatsLevelLoudnessLevels) {
    EXPECT_EQ(parseImportLevel("format"), ImportLevel::Format);
    EXPECT_EQ(parseImportLevel("loudness"), ImportLevel::Loudness);
    for (const char* bad : {"", "Format", "loud", "peak"})
        EXPECT_FALSE(parseImportLevel(bad)) << bad;

    EXPECT_TRUE(cliLoadOptions().finishImport); // the default
    setImportLevel(ImportLevel::Format);
    EXPECT_FALSE(cliLoadOptions().finishImport);
    setImportLevel(ImportLevel::Loudness);
    EXPECT_TRUE(cliLoadOptions().finishImport);
}

} // namespace
} // namespace sx::cli
