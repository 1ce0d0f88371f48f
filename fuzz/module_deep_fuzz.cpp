// Past loading: a hostile but loadable module (our format or any tracker
// module) is dumped, saved, loaded again, written as MOD, XM and IT and
// each read back, and a few ticks of its current song are rendered. Only
// loading may refuse the input; a module we could load must dump, save,
// write and load again, and must play.

#include "app/errors.h"
#include "app/message_sink.h"
#include "cli/module_dump.h"
#include "files/export/tracker_writer.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "fuzz_scratch.h"
#include "model/module.h"
#include "player/player.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// The deep steps run on modules of up to this many cells: a few hundred
// bytes of tracker file can claim millions (the importers' budget allows
// four million), and dumping, saving, writing and reading such a module
// back takes seconds an input under the sanitizers while telling nothing
// that a smaller block does not. Loading them is fuzzed by fuzz_module.
constexpr std::uint64_t kDeepCells = 1024 * 1024;

std::uint64_t cellsOf(const sx::Module& module) {
    std::uint64_t cells = 0;
    for (std::size_t s = 0; s < module.songCount(); ++s) {
        const sx::Song& song = *module.song(s);
        for (std::size_t b = 0; b < song.blockCount(); ++b) {
            const sx::Block& block = *song.block(b);
            cells += std::uint64_t(block.lines()) * std::uint64_t(block.tracks()) *
                     std::uint64_t(block.pages() + 1);
        }
    }
    return cells;
}

// Takes whatever the dump writes and keeps none of it.
class Discard final : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void renderAFewTicks(sx::Module& module) {
    static sx::Player player;
    static const bool lowRate = [] {
        player.setSettingsReader([] {
            sx::PlayerSettings settings;
            settings.frequency = 0; // 11025 Hz: a tick is about 220 frames
            return settings;
        });
        return true;
    }();
    (void)lowRate;
    std::vector<std::int32_t> block(2048);
    player.play({.module = &module, .render = true});
    for (int i = 0; i < 4 && !player.finished(); ++i)
        player.fill(block);
    player.stop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sx::SilentSink sink;
    static sx::ScopedMessageSink scope(sink);
    static const bool registered = (sx::registerTrackerImporters(), true);
    (void)registered;

    sx::LoadedModule loaded;
    try {
        loaded = sx::loadModuleFromMemory("fuzz.mod", std::span(data, size));
    } catch (const sx::SX_Error&) {
        return 0;
    }
    sx::Module& module = *loaded.module;
    if (cellsOf(module) > kDeepCells) return 0;

    Discard discard;
    std::ostream nowhere(&discard);
    sx::writeModuleDump(nowhere, module, loaded.warnings.items());

    static const sx::fuzz::ScratchFile scratch("srx");
    const std::string& path = scratch.path();
    sx::SaveOptions options;
    options.skipOverwriteCheck = true;
    try {
        sx::saveModuleFile(module, path, options);
        const sx::LoadedModule again = sx::loadModuleFile(path);
        sx::writeModuleDump(nowhere, *again.module);
    } catch (const sx::SX_Error&) {
        std::abort(); // a module we hold must save, and what we saved must load
    }

    // Every format's writer makes a file its reader takes.
    for (const sx::TrackerFormat format :
         {sx::TrackerFormat::Mod, sx::TrackerFormat::Xm, sx::TrackerFormat::It}) {
        try {
            const sx::TrackerFile file = sx::writeTrackerModule(module, format);
            const sx::LoadedModule written = sx::loadModuleFromMemory("fuzz.written", file.bytes);
            sx::writeModuleDump(nowhere, *written.module);
        } catch (const sx::SX_Error& error) {
            if (std::getenv("SONORIX_FUZZ_WHY") != nullptr)
                std::fprintf(stderr, "%s: %s\n", std::string(sx::trackerFormatName(format)).c_str(),
                             error.text().c_str());
            std::abort();
        }
    }

    renderAFewTicks(module);
    return 0;
}
