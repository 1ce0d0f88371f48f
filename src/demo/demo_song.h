#pragma once
// The demo song: an original piece of about a minute built from samples
// synthesised here (no recorded audio), used for examples/demo.srx.

#include <memory>

namespace sx {
class Module;
}

namespace sx::cli {

std::unique_ptr<Module> buildDemoModule();

} // namespace sx::cli
