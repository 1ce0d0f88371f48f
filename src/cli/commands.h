#pragma once
// The sonorix-cli commands. Each command lives in a file of its own and is
// listed in the table in main.cpp.

#include <span>
#include <string_view>

namespace sx::cli {

using Arguments = std::span<const std::string_view>;

// Each returns the process exit code.
int runDump(Arguments args);
int runRender(Arguments args);
int runPlay(Arguments args);
// Hidden: writes the demo song (examples/demo.srx).
int runMakeDemo(Arguments args);
int runOptions(Arguments args);
int runSample(Arguments args);
// sample edit, sample record and sample devices (runSample hands them on).
int runSampleEdit(Arguments args);
int runSampleRecord(Arguments args);
int runSampleDevices(Arguments args);
// synth info and synth convert: synthsound files.
int runSynth(Arguments args);
int runDevices(Arguments args);
// The installed LV2 plugins.
int runPlugins(Arguments args);
int runConvert(Arguments args);
int runMidi(Arguments args);
// "midi patchnames FILE"
int runMidiPatchNames(Arguments args);

} // namespace sx::cli
