// The report of what an export loses: one entry per place and loss, the
// same loss on more lines of a track counted with the first.

#include "files/export/export_report.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(ExportReport, LossesOfOneTrackAndBlockAreCountedWithTheFirst) {
    ExportReport report;
    report.add({0, 3, 12, 5}, "command 234008 has no counterpart in XM");
    report.add({0, 3, 14, 5}, "command 234008 has no counterpart in XM");
    report.add({0, 3, 16, 5}, "command 234008 has no counterpart in XM");
    report.add({0, 3, 12, 6}, "command 234008 has no counterpart in XM");
    report.add({0, std::nullopt, std::nullopt, std::nullopt}, "the echo of effect group \"Lead\"");
    report.add({0, std::nullopt, std::nullopt, std::nullopt}, "the echo of effect group \"Lead\"");
    EXPECT_EQ(
        report.lines(),
        (std::vector<std::string>{
            "lost: song 0, block 3, line 12, track 5: command 234008 has no counterpart in "
            "XM (and 2 more lines)",
            "lost: song 0, block 3, line 12, track 6: command 234008 has no counterpart in XM",
            "lost: song 0: the echo of effect group \"Lead\""}));
}

} // namespace
} // namespace sx
