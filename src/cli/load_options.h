#pragma once
// How the command line loads modules: instruments that a module does not
// store are looked up in the user's instrument pool ("Instruments.txt").

#include "files/module_loader.h"

namespace sx::cli {

// The pool is read from its list file once, on first use.
LoadOptions cliLoadOptions();

} // namespace sx::cli
