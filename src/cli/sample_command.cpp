/*
 * Runs the `sample` subcommand. "edit", "record" and "devices" go to their own runners. Otherwise
 * status messages are silenced and the argument count and words choose info, extract or convert.
 * info loads a file into slot 0 of a blank module and prints its properties as JSON. extract saves
 * one slot of a module in the format given by the output's extension, and convert loads a file
 * into slot 0 and saves it in a named format. Malformed arguments print the usage and return 2,
 * while a missing sample or a refused write returns 1.
 */
#include "cli/cli_module.h"
#include "cli/commands.h"
#include "cli/module_dump.h"
#include "cli/output_file.h"
#include "cli/sample_formats.h"

#include "model/module.h"
#include "samples/sample_file.h"
#include "synth_editing/synth_file.h"

#include "app/message_sink.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>

namespace sx::cli {

namespace {

int usage() {
    std::cerr << "usage: sonorix-cli sample info FILE\n"
                 "       sonorix-cli sample convert IN OUT --format "
                 "wav|aiff|maud|8svx|raw-signed|raw-unsigned [--force]\n"
                 "       sonorix-cli sample extract MODULE SLOT OUT [--force]"
                 "   (SLOT 1..63; the format by OUT's extension)\n";
    // 2 marks a usage error, apart from the 1 returned when a command is refused.
    return 2;
}

} // namespace

int runSample(Arguments args) {
    // These are checked before the sink is swapped, so those subcommands keep their normal
    // messages.
    if (!args.empty() && args[0] == "edit") return runSampleEdit(args.subspan(1));
    if (!args.empty() && args[0] == "record") return runSampleRecord(args.subspan(1));
    if (!args.empty() && args[0] == "devices") return runSampleDevices(args.subspan(1));
    StderrSink sink(false); // no status lines on the command line
    // The quiet sink stays in place until this function returns, covering every load and save
    // below.
    ScopedMessageSink quiet(sink);
    if (args.size() == 2 && args[0] == "info") {
        Module module;
        loadSampleFile(module, 0, std::string(args[1]), false, &loadSynthSoundFile);
        const Instrument& instrument = module.instrument(0);
        const SampleData* data = module.sampleData(0);
        // With no sample data this reports 0 frames, mono, 8 bits and the hash of an empty
        // SampleData.
        nlohmann::ordered_json info{
            {"frames", data != nullptr ? data->length() : 0},
            {"stereo", data != nullptr && data->stereo()},
            {"bits", data != nullptr && data->sixteenBit() ? 16 : 8},
            {"rate", instrument.defaultFrequency()},
            {"loopStart", instrument.loopStart()},
            {"loopLength", instrument.loopLength()},
            {"loopOn", instrument.flag(instflag::Loop)},
            {"name", instrument.name()},
            {"sha256", data != nullptr ? sampleSha256(*data) : sampleSha256(SampleData())}};
        // Invalid UTF-8, such as in the instrument name, is replaced rather than making the dump
        // throw.
        std::cout << info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }
    // "--force" is accepted only as the fifth word.
    if ((args.size() == 4 || (args.size() == 5 && args[4] == "--force")) && args[0] == "extract") {
        // An instrument's sample out of a module, as the sample editor has it.
        int slot = 0;
        const std::string_view number = args[2];
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), slot);
        // Rejects text with trailing characters such as "12x", and any slot outside 1..kSlots.
        // Slot 1 is index 0.
        if (error != std::errc{} || end != number.data() + number.size() || slot < 1 ||
            slot > Module::kSlots)
            return usage();
        const std::string output(args[3]);
        const std::optional<SampleSaveFormat> format = sampleFormatForPath(output);
        if (!format) return usage();
        const auto module = openModule(args[1]);
        // Checked before any output is written, so an empty slot creates no file.
        if (module->sampleData(slot - 1) == nullptr) {
            std::cerr << "sonorix-cli sample extract: slot " << slot << " holds no sample\n";
            return 1;
        }
        if (!mayWriteOutput(output, args.size() == 5)) return 1;
        // Kept alive until return, so it covers the save.
        const StopRemovesUnfinishedOutput stop(output);
        saveSampleFile(*module, slot - 1, output, *format, OpenForWriting{false, true});
        return 0;
    }
    // For convert, "--force" is accepted only as the sixth word.
    const bool force = args.size() == 6 && args[5] == "--force";
    if ((args.size() == 5 || force) && args[0] == "convert" && args[3] == "--format") {
        const std::optional<SampleSaveFormat> format = sampleFormatByName(args[4]);
        if (!format) return usage();
        const std::string output(args[2]);
        // The existing-output check comes before the input is loaded.
        if (!mayWriteOutput(output, force)) return 1;
        const StopRemovesUnfinishedOutput stop(output);
        Module module;
        loadSampleFile(module, 0, std::string(args[1]), false, &loadSynthSoundFile);
        saveSampleFile(module, 0, output, *format, OpenForWriting{false, true});
        return 0;
    }
    return usage();
}

} // namespace sx::cli
