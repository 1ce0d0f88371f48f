// sonorix-cli synth info and synth convert: synthsound files (".sxsyn").

#include "cli/commands.h"
#include "cli/module_dump.h"
#include "cli/output_file.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "samples/sample_file.h"
#include "synth_editing/synth_file.h"

#include <iostream>
#include <string>

namespace sx::cli {

namespace {

// Both commands load the file into instrument slot 0 of a fresh Module and read it back from
// there.
constexpr int kSlot = 0;
constexpr std::string_view kNoSynthSound = "This file holds no synth sound.";

int usage() {
    std::cerr << "usage: sonorix-cli synth info FILE.sxsyn\n"
                 "       sonorix-cli synth convert IN OUT.sxsyn [--force]\n";
    return 2;
}

// The synth sound of a file the instrument loader reads.
const SynthSound& loadSynth(Module& module, std::string_view path) {
    // The returned reference points into `module`, so the caller's Module must outlive every use
    // of it. A file with no sample, or with a sample that is not a synth sound, raises
    // SX_Error_Misc.
    loadSampleFile(module, kSlot, std::string(path), false, &loadSynthSoundFile);
    const SampleData* data = module.sampleData(kSlot);
    if (data == nullptr || !data->isSynthSound()) throw SX_Error_Misc(kNoSynthSound);
    // The static_cast depends on the isSynthSound test just above it.
    return static_cast<const SynthSound&>(*data);
}

} // namespace

int runSynth(Arguments args) {
    StderrSink sink(false);
    ScopedMessageSink quiet(sink);
    // Only exact shapes are accepted: "info FILE", or "convert IN OUT" with --force allowed only
    // as a fourth word. Anything else prints usage and returns 2.
    if (args.size() == 2 && args[0] == "info") {
        Module module;
        loadSynth(module, args[1]);
        std::cout << dumpInstrument(module, kSlot).dump(2) << '\n';
        return 0;
    }
    const bool force = args.size() == 4 && args[3] == "--force";
    // As in the other commands, OUT is checked and the stop guard is set before IN is read.
    if ((args.size() == 3 || force) && args[0] == "convert") {
        const std::string output(args[2]);
        if (!mayWriteOutput(output, force)) return 1;
        const StopRemovesUnfinishedOutput stop(output);
        Module module;
        const SynthSound& synth = loadSynth(module, args[1]);
        // The instrument of the same slot is saved along with the synth sound.
        saveSynthSoundFile(synth, module.instrument(kSlot), output, OpenForWriting{false, true});
        return 0;
    }
    return usage();
}

} // namespace sx::cli
