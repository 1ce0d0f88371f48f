#pragma once
// Importers of other trackers' modules. Each reads an open file from its
// start and builds a new Module (one song, instruments in slots 0..62); the
// caller replaces its open module only when the import succeeds. Failures
// are SX_Error_File with the format's message, or SX_EOF when the file ends
// before the data it declares.

#include <memory>

namespace sx {

class EffectTally;
class Module;
class ModuleFile;
class WarningList;

// Each counts the effects of the module's patterns into `tally` when given
// one (effect_tally.h).
// A MOD file with the channel count its tag gave (1..32).
std::unique_ptr<Module> importMod(ModuleFile& file, int channels, EffectTally* tally = nullptr);
// A Scream Tracker 3 module ("SCRM").
std::unique_ptr<Module> importS3m(ModuleFile& file, EffectTally* tally = nullptr);
// A FastTracker 2 module ("Extended Module: "). Warns when the samples of
// its instruments do not all fit into our slots; the first form drops the
// warnings.
std::unique_ptr<Module> importXm(ModuleFile& file, WarningList& warnings,
                                 EffectTally* tally = nullptr);
std::unique_ptr<Module> importXm(ModuleFile& file);
// An Impulse Tracker module ("IMPM").
std::unique_ptr<Module> importIt(ModuleFile& file, EffectTally* tally = nullptr);

// Hands MOD, S3M, XM and IT files to the importers above when the module
// loader recognises them. Programs call it once at start-up.
void registerTrackerImporters();

} // namespace sx
