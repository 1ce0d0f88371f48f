#pragma once
// The file a command writes (convert, render, sample convert): whether an
// existing one may be replaced, and what Ctrl-C or a kill does while it is
// written. Saves go to a hidden temporary file renamed over the target at
// the end, so a stop leaves the old file as it was.

#include <string_view>

namespace sx::cli {

// Whether `path` may be written. A missing file may; an existing one only
// with --force (`force`), or when the user says so on a terminal (stdin and
// stderr both terminals). Otherwise prints why not on stderr and returns
// false.
bool mayWriteOutput(std::string_view path, bool force);

// While it lives, SIGINT and SIGTERM remove the unfinished temporary file,
// print one line naming `path` and end the process with 128 + the signal
// (130, 143). A signal that was ignored when it began stays ignored; the
// previous handlers come back when it ends.
class StopRemovesUnfinishedOutput {
public:
    explicit StopRemovesUnfinishedOutput(std::string_view path);
    ~StopRemovesUnfinishedOutput();
    StopRemovesUnfinishedOutput(const StopRemovesUnfinishedOutput&) = delete;
    StopRemovesUnfinishedOutput& operator=(const StopRemovesUnfinishedOutput&) = delete;
};

} // namespace sx::cli
