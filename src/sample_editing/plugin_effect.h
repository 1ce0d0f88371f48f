#pragma once
// An LV2 effect run over a sample (the sample editor's Process > Plugin,
// and `sonorix-cli sample edit ... plugin URI`): the frames of the range
// go through the plugin at the instrument's rate and keep their place; the
// sample keeps its length (a tail past its end is not added).

#include "sample_editing/progress.h"
#include "sample_editing/sample_range.h"

#include "model/plugin_settings.h"

#include <cstdint>

namespace sx {

class SampleData;

// Throws SX_Error_Misc naming the plugin when it is not installed, is no
// effect (it takes no sound) or is refused for a feature we lack.
void checkPluginEffect(const PluginSettings& effect);

// Runs `effect` over `range`. A mono effect runs once per channel; one
// with more inputs gets the channels in turn. Returns false when the
// progress callback aborted it (the frames done so far keep the effect).
bool applyPluginEffect(SampleData& data, const SampleRange& range, const PluginSettings& effect,
                       std::uint32_t rate, const Progress& progress = {});

} // namespace sx
