/*
 * Tests the error classes' texts, their reporting, guardedRun and WarningList. Each reporting test
 * opens a test::SinkScope, whose sink collects the message boxes shown and the messages posted, so
 * the assertions read what would have been displayed and with which title and icon.
 */
#include "app/errors.h"
#include "app/warning_list.h"
#include "platform/main_thread.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace sx {
namespace {

TEST(Errors, FileErrorSubstitutesItsArgumentOnlyWhenGiven) {
    EXPECT_EQ(SX_Error_File("Can't open file %s!", "/tmp/song.srx").text(),
              "Can't open file /tmp/song.srx!");
    // Without an argument, the %s stays in the text as written.
    EXPECT_EQ(SX_Error_File("Can't open file %s!").text(), "Can't open file %s!");
}

TEST(Errors, SoundDeviceCodesLookUpWithinTheirRange) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    // Each code maps to its sentence after the fixed prefix; code 0 falls back to "Undetermined".
    const Case cases[] = {
        {0x88780078, "No sound driver is available for use"},
        {0x88780010, "Undetermined"},
        {0x8878000A, "Resource already in use"},
        {0x80070057, "Invalid parameter"},
        {0x8007000E, "Out of memory"},
        {0x80004001, "Unsupported function called"},
        {0x88780096, "The buffer memory has been lost"},
        {0x88780064, "The specified wave format is not supported"},
        {0, "Undetermined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SX_Error_SoundDevice(static_cast<std::int32_t>(c.code)).text(),
                  std::string("Sound device error: ") + c.text)
            << std::hex << c.code;
}

TEST(Errors, SystemErrorTakesTheCLibraryText) {
    // Constructed without a code, the error takes errno's current value, so errno is set first.
    errno = ENOENT;
    SX_Error_Sys error;
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.text(), "No such file or directory");
    // Code 0 gives the generic sentence, not the C library's text.
    EXPECT_EQ(SX_Error_Sys(0).text(), "An unspecified error occurred.");
}

TEST(Errors, MultimediaErrorsFallBackToTheGenericSentence) {
    EXPECT_EQ(SX_Error_MIDIOut(7).text(),
              "Multimedia system error:\nAn unspecified multimedia error occurred.");
    EXPECT_EQ(SX_Error_WaveIn(2, "The device is busy.").text(),
              "Multimedia system error:\nThe device is busy.");
}

TEST(Errors, ReportShowsTheErrorBoxAndCancelShowsNothing) {
    test::SinkScope scope;
    SX_Error_Misc("Something broke.").report();
    SX_Error_Nomem(1234).report();
    // A cancel is never shown, so three reports give two boxes; Nomem's size does not appear in
    // its text.
    SX_Error_Cancel().report();
    ASSERT_EQ(scope.sink.shown.size(), 2u);
    EXPECT_EQ(scope.sink.shown[0].text, "Something broke.");
    EXPECT_EQ(scope.sink.shown[0].title, "Sonorix Error Message");
    EXPECT_EQ(scope.sink.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(scope.sink.shown[1].text, "Out of memory!");
}

TEST(Errors, GuardedRunReportsAndGoesOn) {
    test::SinkScope scope;
    // guardedRun returns false for any thrown error. The cancel stays silent, while a plain
    // SX_Error shows one box with the generic sentence.
    EXPECT_FALSE(guardedRun([] { throw SX_Error_Cancel(); }));
    EXPECT_FALSE(guardedRun([] { throw SX_Error(); }));
    EXPECT_TRUE(guardedRun([] {}));
    ASSERT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.shown[0].text, "An unspecified error occurred.");
}

TEST(Errors, ReportFromAnotherThreadIsPosted) {
    test::SinkScope scope;
    (void)platform::isMainThread(); // this thread is the main thread
    // The worker's report runs off the main thread, so after join it is found among the posted
    // messages and not among the boxes shown.
    std::thread([] { SX_Error_Misc("from the player").report(); }).join();
    EXPECT_TRUE(scope.sink.shown.empty());
    ASSERT_EQ(scope.sink.postedMessages.size(), 1u);
    EXPECT_EQ(scope.sink.postedMessages[0].text, "from the player");
}

TEST(WarningList, ListsEachTextOnceAndFormatsSeveralAsLines) {
    test::SinkScope scope;
    WarningList warnings;
    // An empty list shows no box.
    warnings.show();
    EXPECT_TRUE(scope.sink.shown.empty());

    warnings.add("Instrument not found.");
    EXPECT_EQ(warnings.text(), "Instrument not found.");
    warnings.add("Bad sample.");
    // The repeated text is kept once. With several entries, show joins them as dash-prefixed lines
    // in insertion order, while a single entry's text has no dash.
    warnings.add("Instrument not found.");
    warnings.show();
    ASSERT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.shown[0].text, "- Instrument not found.\n- Bad sample.\n");
    EXPECT_EQ(scope.sink.shown[0].title, "Sonorix Warning Message");
    EXPECT_EQ(scope.sink.shown[0].icon, MessageIcon::Warning);
    warnings.clear();
    EXPECT_TRUE(warnings.empty());
}

} // namespace
} // namespace sx
