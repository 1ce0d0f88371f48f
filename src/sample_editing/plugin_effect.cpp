/*
 * Runs a sample range through an installed LV2 effect plugin in blocks, replacing the values in
 * place. effectInfo checks that the plugin is installed, usable and has both audio inputs and
 * outputs; checkPluginEffect runs just that check. applyPluginEffect creates the instances,
 * converts each block to floats and runs it. It then maps the plugin's outputs back onto the
 * sample's channels, writes them back and reports progress after each block.
 */
#include "sample_editing/plugin_effect.h"

#include "plugins/plugin_catalog.h"
#include "plugins/plugin_instance.h"

#include "app/errors.h"
#include "model/sample_data.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sx {

namespace {

// Frames per run, also passed in the instance setup.
constexpr std::uint32_t kBlock = 4096;

const plugins::PluginInfo& effectInfo(const PluginSettings& effect) {
    const plugins::PluginInfo* info = plugins::catalog().find(effect.uri);
    if (info == nullptr) throw SX_Error_Misc("The plugin " + effect.uri + " is not installed.");
    if (!info->usable()) throw SX_Error_Misc(info->refusal());
    // With no inputs the message says it "takes" no sound; with no outputs, it "gives" none.
    if (info->audioInputs == 0 || info->audioOutputs == 0)
        throw SX_Error_Misc("The plugin \"" + info->name + "\" is no effect: it " +
                            (info->audioInputs == 0 ? "takes" : "gives") + " no sound.");
    return *info;
}

} // namespace

void checkPluginEffect(const PluginSettings& effect) {
    (void)effectInfo(effect);
}

bool applyPluginEffect(SampleData& data, const SampleRange& range, const PluginSettings& effect,
                       std::uint32_t rate, const Progress& progress) {
    const plugins::PluginInfo& info = effectInfo(effect);
    const int channels = range.channels();
    // A mono-in, mono-out plugin gets one instance per channel, so each channel keeps its own
    // state. Any other plugin gets a single instance for all channels.
    const bool perChannel = info.audioInputs == 1 && info.audioOutputs == 1;
    const plugins::InstanceSetup setup{static_cast<double>(std::max<std::uint32_t>(rate, 1)),
                                       kBlock, true};
    std::vector<std::unique_ptr<plugins::PluginInstance>> instances;
    for (int c = 0; c < (perChannel ? channels : 1); ++c)
        instances.push_back(std::make_unique<plugins::PluginInstance>(info, effect, setup));

    std::vector<std::vector<float>> values(static_cast<std::size_t>(channels),
                                           std::vector<float>(kBlock));
    const std::uint32_t frames = range.frames();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, kBlock);
        // Values are divided by 32768, so -32768..32767 becomes -1 to just under 1.
        for (int c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < n; ++k)
                values[static_cast<std::size_t>(c)][k] =
                    static_cast<float>(data.value(range.first + done + k, range.firstChannel + c)) /
                    32768.0f;
        if (perChannel) {
            for (int c = 0; c < channels; ++c) {
                plugins::PluginInstance& instance = *instances[static_cast<std::size_t>(c)];
                std::copy_n(values[static_cast<std::size_t>(c)].begin(), n, instance.input(0));
                instance.run(n);
                std::copy_n(instance.output(0), n, values[static_cast<std::size_t>(c)].begin());
            }
        } else {
            plugins::PluginInstance& instance = *instances.front();
            // Inputs cycle over the channels: a mono sample feeds every input, and a stereo sample
            // into four inputs feeds 0, 1, 0, 1.
            for (std::uint32_t i = 0; i < instance.audioInputs(); ++i)
                std::copy_n(values[i % static_cast<std::uint32_t>(channels)].begin(), n,
                            instance.input(i));
            instance.run(n);
            const std::uint32_t outputs = instance.audioOutputs();
            for (int c = 0; c < channels; ++c) {
                auto& into = values[static_cast<std::size_t>(c)];
                // A mono sample run through a plugin with two or more outputs takes the average of
                // its first two outputs.
                if (channels == 1 && outputs >= 2) {
                    for (std::uint32_t k = 0; k < n; ++k)
                        into[k] = (instance.output(0)[k] + instance.output(1)[k]) * 0.5f;
                } else {
                    // Otherwise channel c takes output c, or the last output when there are fewer;
                    // a stereo sample through a single output gets that output on both channels.
                    const auto from =
                        std::min<std::uint32_t>(static_cast<std::uint32_t>(c), outputs - 1);
                    std::copy_n(instance.output(from), n, into.begin());
                }
            }
        }
        // Values are scaled back by 32768 and clamped to ±1e9 before lrint, so the result fits
        // int32 even when the plugin's output is far out of range. setValueClamped handles the
        // rest.
        for (int c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < n; ++k)
                data.setValueClamped(
                    range.first + done + k, range.firstChannel + c,
                    static_cast<std::int32_t>(std::lrint(std::clamp(
                        values[static_cast<std::size_t>(c)][k] * 32768.0f, -1e9f, 1e9f))));
        done += n;
        // The product is taken in 64 bits so done * 100 cannot overflow: 4096 of 10000 frames
        // reports 40.
        const int percent = static_cast<int>(std::uint64_t{done} * 100 / frames);
        // Cancelling stops before the next block and leaves the blocks already processed changed;
        // a cancel after the last block still counts as finished. An empty range runs no block and
        // returns true.
        if (!reportProgress(progress, {percent, done, 0}) && done < frames) return false;
    }
    return true;
}

} // namespace sx
