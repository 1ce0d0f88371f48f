#pragma once
// The plugins of Sonorix's own tests (tests/support/lv2/sonorix-test.lv2:
// descriptions without a library, always there) on the plugin path
// beside the installed ones, before anything scans the catalog. Including
// this sets LV2_PATH for the test program.

#include "build_paths.h"

#include <cstdlib>
#include <string>

namespace sx::test {

inline constexpr const char* kToneShaper = "urn:sonorix:test:tone-shaper";
inline constexpr const char* kNeedsMore = "urn:sonorix:test:needs-more";
inline constexpr const char* kTestKeys = "urn:sonorix:test:keys";
inline constexpr const char* kBrightPreset = "urn:sonorix:test:tone-shaper#bright";
inline constexpr const char* kEgAmp = "http://lv2plug.in/plugins/eg-amp";

inline const bool kTestPluginsOnPath = [] {
    const char* before = std::getenv("LV2_PATH");
    const std::string path =
        sx::test::sourceDir() + "/tests/support/lv2:" +
        (before != nullptr && *before != '\0'
             ? before
             : "/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2");
    setenv("LV2_PATH", path.c_str(), 1);
    return true;
}();

} // namespace sx::test
