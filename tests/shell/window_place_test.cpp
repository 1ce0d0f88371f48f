// Where windows reappear: stored places and sizes from any options file are
// kept on the screens that exist, without overflow.

#include "shell/window_place.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace sx {

// Lets gtest print a PlaceRect in failure messages as {x, y, width, height}; it sits in namespace
// sx so that argument-dependent lookup finds it.
void PrintTo(const PlaceRect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

constexpr PlaceRect kScreen{0, 0, 1920, 1080};
// A second screen to the right, and one to the left of the origin.
const std::vector<PlaceRect> kOne = {kScreen};
// The second screen covers x from 1920 to 3199, so a window right of both comes to 3200 - 800 =
// 2400.
const std::vector<PlaceRect> kTwo = {kScreen, {1920, 0, 1280, 1024}};
// The left screen covers x from -1280 to -1, so a window at x = -1000 already lies on a screen and
// stays.
const std::vector<PlaceRect> kLeft = {{-1280, 0, 1280, 1024}, kScreen};

TEST(WindowPlace, WindowsStayOnTheScreensAndWithinTheirSize) {
    // With these extremes the expected {0, 1079, 1920, 1} shows the width capped to 1920, the
    // negative height raised to 1 and y brought to 1080 - 1.
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        PlaceRect wanted;
        const std::vector<PlaceRect>& screens;
        PlaceRect expected;
    };
    // At x = 1900 only 20 pixels show, so the window moves to 1920 - 800 = 1120, while 120 showing
    // at x = 1800 or 100 at x = -700 is left alone; y = 1050 comes up to 1080 - 600 = 480.
    const Case cases[] = {
        {"inside stays", {100, 100, 800, 600}, kOne, {100, 100, 800, 600}},
        {"partly off with enough showing stays",
         {1800, 100, 800, 600},
         kOne,
         {1800, 100, 800, 600}},
        {"hanging off the left with enough showing stays",
         {-700, 0, 800, 600},
         kOne,
         {-700, 0, 800, 600}},
        {"too little showing comes back whole", {1900, 100, 800, 600}, kOne, {1120, 100, 800, 600}},
        {"a top edge above the screen comes down", {100, -50, 800, 600}, kOne, {100, 0, 800, 600}},
        {"a top edge near the bottom comes up", {100, 1050, 800, 600}, kOne, {100, 480, 800, 600}},
        {"larger than the screen shrinks to it", {0, 0, 65535, 65535}, kOne, {0, 0, 1920, 1080}},
        {"no size becomes one pixel", {10, 10, 0, -5}, kOne, {10, 10, 1, 1}},
        {"far away comes to the nearest screen",
         {-2147483648LL, 2147483647, 300, 200},
         kOne,
         {0, 880, 300, 200}},
        {"any 64-bit values", {kLeast, kMost, kMost, kLeast}, kOne, {0, 1079, 1920, 1}},
        {"on the second screen stays", {2000, 100, 800, 600}, kTwo, {2000, 100, 800, 600}},
        {"mostly on the second screen takes its size",
         {1900, 0, 3000, 3000},
         kTwo,
         {1900, 0, 1280, 1024}},
        {"right of both comes to the second", {9000, 10, 800, 600}, kTwo, {2400, 10, 800, 600}},
        {"a screen left of the origin", {-1000, 10, 400, 300}, kLeft, {-1000, 10, 400, 300}},
        {"no screen: one is assumed", {5000, 5000, 4000, 4000}, {}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        // Names the row in any failure, and EXPECT_EQ rather than ASSERT lets every row run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepOnScreens(c.wanted, c.screens), c.expected);
    }
    // Screens without an area are no screens.
    const std::vector<PlaceRect> empty = {{0, 0, 0, 1080}, {5, 5, 100, -1}};
    // Each rectangle here has a zero or negative side; the window fits a 1920 by 1080 screen and
    // comes back as asked.
    EXPECT_EQ(keepOnScreens({100, 100, 300, 200}, empty), (PlaceRect{100, 100, 300, 200}));
}

// The hostile rows of the options file, through the position tables'
// reader and the restore rules.
TEST(WindowPlace, StoredRowsAreHintsCountedIn64Bits) {
    // A placed dialog's stored x and y count from this client area's top-left: 20, 30 gives 120,
    // 160, and 2^31 - 1 added to 100 is held to 1920 - 3 = 1917.
    const PlaceRect mainClient{100, 130, 630, 400};
    // Unplaced dialogs are centred over this frame, whose centre is (415, 315): a 300 by 200
    // dialog lands at 265, 215 and a 400 by 300 one at 215, 165.
    const PlaceRect mainFrame{100, 100, 630, 430};
    struct Case {
        const char* name;
        const char* dialogValue; // a DialogPosition value, or null
        const char* windowValue; // a WindowPosition value, or null
        PlaceRect current;
        bool positionsAllowed;
        PlaceRect expected;
    };
    // A stored size of 0 or 1 keeps the current size, and a window row's y of 2147483647 keeps the
    // current y of 70.
    const Case cases[] = {
        // A 17 GB backing store before: the size is the screen's at most.
        {"a dialog of 65535 x 65535",
         R"("Block List",65535,0,100000,65535)",
         nullptr,
         {0, 0, 300, 200},
         true,
         {0, 0, 1920, 1080}},
        // The main window's x plus 2147483647 overflowed 32 bits.
        {"a dialog at x = 2^31 - 1",
         R"("Block Properties",2147483647,-1,3,2)",
         nullptr,
         {0, 0, 300, 200},
         true,
         {1917, 129, 3, 2}},
        {"a dialog at x = -2^31 from the main window",
         R"("Tempo",-2147483648,-2147483648,0,0)",
         nullptr,
         {0, 0, 300, 200},
         true,
         {0, 0, 300, 200}},
        {"a placed dialog counts from the main window",
         R"("Tempo",20,30,0,0)",
         nullptr,
         {0, 0, 300, 200},
         true,
         {120, 160, 300, 200}},
        {"an unplaced dialog is centred over the main window",
         nullptr,
         nullptr,
         {0, 0, 300, 200},
         true,
         {265, 215, 300, 200}},
        {"without positions a dialog is centred, in its stored size",
         R"("Song List",5000,5000,400,300)",
         nullptr,
         {0, 0, 300, 200},
         false,
         {215, 165, 400, 300}},
        // Width and height from x = -2^31 overflowed.
        {"the main window at x = -2^31",
         nullptr,
         R"("Main",-2147483648,65535,2,3,1)",
         {20, 20, 630, 400},
         true,
         {0, 1077, 2, 3}},
        {"a window keeps its size when the stored one is 1",
         nullptr,
         R"("Instrument List",40,50,1,1,0)",
         {0, 0, 500, 400},
         true,
         {40, 50, 500, 400}},
        {"an unset y keeps the window's own",
         nullptr,
         R"("Instrument Pool",300,2147483647,0,0,0)",
         {20, 70, 500, 400},
         true,
         {300, 70, 500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceRequest request;
        request.current = c.current;
        request.positionsAllowed = c.positionsAllowed;
        DialogPositionTable dialogs;
        WindowPositionTable windows;
        if (c.windowValue != nullptr) {
            windows.readValue(c.windowValue);
            // Skips the opening quote; the next line cuts at the closing one, so a row starting
            // "Main" is looked up as Main.
            const std::string_view name = std::string_view(c.windowValue).substr(1);
            const WindowPositionEntry* row = windows.findByName(name.substr(0, name.find('"')));
            ASSERT_NE(row, nullptr);
            request.stored = storedPlace(*row);
        } else {
            if (c.dialogValue != nullptr) dialogs.readValue(c.dialogValue);
            // With no dialog value the empty table is still asked for Tempo, and the assertion
            // below needs it to return a row.
            const std::string_view value = c.dialogValue != nullptr ? c.dialogValue : "\"Tempo\"";
            // The name runs from after the first quote to before the second: for "Tempo" the
            // closing quote is at index 6, so 5 characters are taken.
            const std::string_view name = value.substr(1, value.find('"', 1) - 1);
            const DialogPositionEntry* row = dialogs.findByName(name);
            ASSERT_NE(row, nullptr);
            request.stored = storedPlace(*row);
            // Only dialog rows set the main window's rectangles as anchors.
            request.anchorClient = mainClient;
            request.anchorFrame = mainFrame;
        }
        // Every row is restored onto the single 1920 by 1080 screen.
        EXPECT_EQ(restoredPlace(request, kOne), c.expected);
    }
}

} // namespace
} // namespace sx
