#pragma once
// Where the tests find the source tree and the programs built beside them.
// The folders' names are compiled into build_paths.cpp alone, so that no
// other compile names them and a clone in another folder reuses every
// other cached object.

#include <string>

namespace sx::test {

// The source folder, absolute, without a trailing '/': its data, examples
// and test plugins.
const std::string& sourceDir();

// The command-line program of this build.
const std::string& cliProgram();

// The desktop program of this build; empty in a build without it.
const std::string& desktopProgram();

} // namespace sx::test
