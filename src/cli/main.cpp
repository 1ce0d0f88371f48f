// sonorix-cli: the command-line face of Sonorix (see docs/cli.md).

#include "cli/commands.h"
#include "cli/load_options.h"
#include "synth_editing/synth_file.h"

#include "app/errors.h"
#include "files/import/tracker_importers.h"
#include "platform/main_thread.h"
#include "samples/instrument_pool.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// One entry of the command table: the word that selects it, the function it runs, and the line
// usage() prints; an empty usage keeps the command out of the listing.
struct Command {
    std::string_view name;
    int (*run)(sx::cli::Arguments);
    std::string_view usage;
};

// The table is searched in order and the first matching name runs, so both "dump" entries reach
// runDump through the first one; the second adds only its usage line.
constexpr Command kCommands[] = {
    {"dump", sx::cli::runDump, "dump --new           print a new module as JSON"},
    {"render", sx::cli::runRender, "render FILE -o OUT   render a song into a sample file"},
    {"play", sx::cli::runPlay, "play FILE            play a song through the audio device"},
    {"options", sx::cli::runOptions, "options --defaults | --check FILE   print the options file"},
    {"sample", sx::cli::runSample,
     "sample info FILE | sample convert IN OUT --format "
     "wav|aiff|maud|8svx|raw-signed|raw-unsigned"},
    {"devices", sx::cli::runDevices, "devices              list the audio output devices"},
    {"synth", sx::cli::runSynth,
     "synth info FILE.sxsyn | synth convert IN OUT.sxsyn   print or write a synthsound file"},
    {"dump", sx::cli::runDump,
     "dump FILE            print a module file as JSON (warnings also on stderr)"},
    {"convert", sx::cli::runConvert,
     "convert IN OUT [--format srx|mod|xm|it] [--song-only] [--no-samples] [--compress]\n"
     "                       [--adpcm 1|2|3]   save a module as ours (the newest format) or\n"
     "                       as MOD, XM or IT (\"lost:\" lines say what does not fit)"},
    {"midi", sx::cli::runMidi,
     "midi ports | send FILE.sxmsg [--port N] | monitor [--port N] [--seconds S]\n"
     "                       | patchnames FILE   MIDI ports, messages and patch names"},
    // Hidden (no usage line): how examples/demo.srx is made.
    {"make-demo", sx::cli::runMakeDemo, ""},
};

int usage() {
    std::fprintf(stderr, "usage: sonorix-cli [--import-level format|loudness] COMMAND [ARGS]\n"
                         "commands:\n");
    // %.*s with an explicit length is used because a string_view need not end in a NUL.
    for (const Command& command : kCommands)
        if (!command.usage.empty())
            std::fprintf(stderr, "  %.*s\n", static_cast<int>(command.usage.size()),
                         command.usage.data());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    sx::platform::markMainThread();
    // The tracker importers are registered before any command can load a file.
    sx::registerTrackerImporters();
    // ".sxsyn" files load wherever samples do, the pool's entries too.
    sx::instrumentPool().setSynthSoundFileReader(&sx::loadSynthSoundFile);
    std::vector<std::string_view> words(argv + 1, argv + argc);
    // How every command mixes imported songs; taken wherever it stands.
    constexpr std::string_view kImportLevel = "--import-level";
    // Only the first --import-level is taken out, together with the word after it; a later one
    // stays among the command's words. Example: "dump --import-level format x.mod" leaves "dump
    // x.mod".
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (*word != kImportLevel) continue;
        // A missing or unknown value exits 2 before any command runs.
        const auto level =
            word + 1 != words.end() ? sx::cli::parseImportLevel(word[1]) : std::nullopt;
        if (!level) {
            std::fprintf(stderr, "--import-level takes format or loudness\n");
            return 2;
        }
        sx::cli::setImportLevel(*level);
        words.erase(word, word + 2);
        // erase invalidates the iterator, so the search has to stop here.
        break;
    }
    // The word list can also be empty once the option is removed: "sonorix-cli --import-level
    // loudness" alone shows the usage.
    if (words.empty()) return usage();
    for (const Command& command : kCommands) {
        if (words[0] != command.name) continue;
        try {
            // The command gets the words after its name, and its return value becomes the exit
            // code.
            return command.run(sx::cli::Arguments(words).subspan(1));
        } catch (const sx::SX_Error_Cancel&) {
            // A cancel is caught first and exits 1 without printing anything.
            return 1;
        } catch (const sx::SX_Error& error) {
            // Any other SX_Error is printed and exits 1; exceptions of other types are not caught
            // here.
            std::fprintf(stderr, "%s\n", error.text().c_str());
            return 1;
        }
    }
    // An unknown command word shows the usage with exit 2.
    return usage();
}
