/*
 * Guards the file a command writes. mayWriteOutput decides, before anything is written, whether an
 * existing file may be replaced, and asks only when a terminal can answer. For its lifetime,
 * StopRemovesUnfinishedOutput routes SIGINT and SIGTERM to stop, which removes unfinished files,
 * writes a prepared line and exits. The constructor formats both lines in advance and saves the
 * previous actions in file-level arrays, and the destructor puts those actions back. The lines and
 * arrays are state that every instance shares.
 */
#include "cli/output_file.h"

#include "platform/unfinished_files.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace sx::cli {

namespace {

constexpr std::array<int, 2> kStopSignals = {SIGINT, SIGTERM};

// The lines the handler writes, made before any signal can come: a handler
// may not format or allocate.
struct StopLine {
    // Room for a path of 4096 bytes plus the fixed words; a longer path is cut off at the end of
    // the buffer.
    char text[4096 + 128] = {};
    std::size_t length = 0;
};
StopLine interruptedLine;
StopLine terminatedLine;
// Filled by the constructor, one entry per signal in the order of kStopSignals, and handed back to
// sigaction by the destructor.
struct sigaction previousActions[kStopSignals.size()];

void makeLine(StopLine& line, const char* how, std::string_view path) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1; // a progress bar may be showing
    const int n =
        std::snprintf(line.text, sizeof line.text, "%ssonorix-cli: %s, \"%.*s\" was not written.\n",
                      terminal ? "\n" : "", how, static_cast<int>(path.size()), path.data());
    // snprintf returns the length it would have written, so when a path was cut the length is
    // clamped to what the buffer holds. A negative result gives length 0, so stop writes nothing.
    line.length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof line.text - 1);
}

// Runs as a signal handler, so it uses only the lines made earlier, write and _exit; _exit skips
// destructors and atexit handlers. SIGINT (2) exits with 130 and SIGTERM (15) with 143.
void stop(int signal) {
    platform::removeUnfinishedFiles();
    const StopLine& line = signal == SIGINT ? interruptedLine : terminatedLine;
    if (::write(STDERR_FILENO, line.text, line.length) < 0) {
        // Nothing more can be done about a closed stderr.
    }
    ::_exit(128 + signal);
}

} // namespace

bool mayWriteOutput(std::string_view path, bool force) {
    std::error_code error;
    // With an error_code, exists returns false when it cannot look at the path, so such a path
    // counts as missing and may be written.
    if (force || !std::filesystem::exists(std::filesystem::path(path), error)) return true;
    const std::string name(path);
    // Asks only when someone can both see the question and answer it. Any answer but y, Y or yes,
    // and also end of input, keeps the file.
    if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
        std::cerr << "File \"" << name << "\" already exists. Overwrite it? [y/N] " << std::flush;
        std::string answer;
        if (std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes"))
            return true;
        std::cerr << "\"" << name << "\" was left as it was.\n";
        return false;
    }
    std::cerr << "File \"" << name << "\" already exists; it is overwritten only with --force.\n";
    return false;
}

StopRemovesUnfinishedOutput::StopRemovesUnfinishedOutput(std::string_view path) {
    makeLine(interruptedLine, "interrupted", path);
    makeLine(terminatedLine, "terminated", path);
    struct sigaction action {};
    action.sa_handler = stop;
    // Both stop signals are blocked while the handler runs, so a SIGTERM arriving during a SIGINT
    // waits and the handler never runs twice at once.
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal); // one stop at a time
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], nullptr, &previousActions[i]);
        // A signal the caller ignores (a background job's Ctrl-C, nohup)
        // stays ignored.
        if (previousActions[i].sa_handler != SIG_IGN)
            ::sigaction(kStopSignals[i], &action, nullptr);
    }
}

// Actions the constructor left alone, because they were SIG_IGN, are set back to that same saved
// action, which changes nothing.
StopRemovesUnfinishedOutput::~StopRemovesUnfinishedOutput() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
}

} // namespace sx::cli
