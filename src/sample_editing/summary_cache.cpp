/*
 * Caches waveform summaries for the module's sample slots, most recently used first. An entry is
 * identified by its data pointer together with a fingerprint of the data's shape and 32 spread-out
 * values, so new data at a reused address does not match an old entry. Each get first drops
 * entries whose data no slot holds, then either reuses a match or builds a new summary. Older
 * entries are evicted once the total memory passes maximumBytes_.
 */
#include "sample_editing/summary_cache.h"

#include "model/module.h"
#include "model/sample_data.h"

#include <algorithm>

namespace sx {

namespace {

constexpr std::uint32_t kFingerprintValues = 32;

// The shape and a few values spread over the sample: what tells two sample
// data objects at the same address apart.
std::uint64_t fingerprintOf(const SampleData& data) {
    // An FNV-1a style hash: each value is XORed in, then the hash is multiplied.
    std::uint64_t hash = 1469598103934665603ull;
    const auto mixIn = [&](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    mixIn(data.length());
    mixIn(data.stereo() ? 2 : 1);
    mixIn(data.sixteenBit() ? 16 : 8);
    const std::uint32_t length = data.length();
    // The 32 sampled frames are spread evenly from 0 to the last frame. For a 311-frame sample
    // that is every 10th frame. The uint16 cast mixes negative values in by their bit pattern.
    for (int channel = 0; channel < data.channelCount(); ++channel)
        for (std::uint32_t i = 0; i < kFingerprintValues && length > 0; ++i)
            mixIn(static_cast<std::uint16_t>(
                data.value(static_cast<std::uint32_t>(std::uint64_t{length - 1} * i /
                                                      (kFingerprintValues - 1)),
                           channel)));
    return hash;
}

} // namespace

void SummaryCache::dropUnheld(const Module& module) {
    // An entry whose data no slot holds is removed, so a freed object's address cannot match
    // later.
    entries_.remove_if([&](const Entry& entry) {
        for (int slot = 0; slot < Module::kSlots; ++slot)
            if (module.sampleData(slot) == entry.data) return false;
        return true;
    });
}

std::shared_ptr<const WaveformSummary> SummaryCache::get(const Module& module, int slot) {
    if (slot < 0 || slot >= Module::kSlots) return nullptr;
    dropUnheld(module);
    const SampleData* data = module.sampleData(slot);
    if (data == nullptr || data->length() == 0) return nullptr;
    const std::uint64_t fingerprint = fingerprintOf(*data);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.data == data && entry.fingerprint == fingerprint;
    });
    if (found != entries_.end()) {
        // A hit moves to the front, keeping the list ordered by last use.
        entries_.splice(entries_.begin(), entries_, found);
        return entries_.front().summary;
    }
    // Any summary for the same address with an older fingerprint is stale and is removed.
    std::erase_if(entries_, [data](const Entry& entry) { return entry.data == data; });
    auto summary = std::make_shared<const WaveformSummary>(*data);
    ++builds_;
    entries_.push_front({data, fingerprint, summary});
    std::size_t bytes = 0;
    // Sizes are summed newest first, so it is the oldest entries that go once the cap is passed.
    for (auto it = entries_.begin(); it != entries_.end();) {
        bytes += it->summary->memoryBytes();
        // The newest stays whatever its size.
        if (bytes > maximumBytes_ && it != entries_.begin())
            it = entries_.erase(it);
        else
            ++it;
    }
    return summary;
}

SummaryCache& sharedSummaries() {
    // A single cache, created on first use and shared by every caller.
    static SummaryCache cache;
    return cache;
}

} // namespace sx
