/*
 * Each getter copies a build-defined macro into a function-local static on first call and returns
 * that same string afterwards.
 */
#include "build_paths.h"

namespace sx::test {

const std::string& sourceDir() {
    static const std::string folder = SONORIX_SOURCE_DIR;
    return folder;
}

const std::string& cliProgram() {
    static const std::string program = SONORIX_CLI_PROGRAM;
    return program;
}

const std::string& desktopProgram() {
    static const std::string program = SONORIX_DESKTOP_PROGRAM;
    return program;
}

} // namespace sx::test
