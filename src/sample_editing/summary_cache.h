#pragma once
// Waveform summaries of a module's samples, shared by everything that
// draws a sample (the sample editor, the instrument windows' previews), so
// that each sample is summarised once per change. An entry is used only
// while a slot of the module still holds that very sample data (same
// object, shape and a few sampled values); entries of data no slot holds
// any more are dropped on the next look-up, and the least recently used go
// when the cache holds more than its limit.

#include "sample_editing/waveform_summary.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace sx {

class Module;

class SummaryCache {
public:
    explicit SummaryCache(std::size_t maximumBytes = 64u << 20) : maximumBytes_(maximumBytes) {}

    // The summary of the slot's sample data (built now when there is none
    // yet); null when the slot holds none.
    [[nodiscard]] std::shared_ptr<const WaveformSummary> get(const Module& module, int slot);

    [[nodiscard]] std::size_t entries() const { return entries_.size(); }
    [[nodiscard]] std::size_t builds() const { return builds_; }

private:
    struct Entry {
        const SampleData* data; // only compared, never read
        std::uint64_t fingerprint;
        std::shared_ptr<const WaveformSummary> summary;
    };
    void dropUnheld(const Module& module);

    std::size_t maximumBytes_;
    std::list<Entry> entries_; // most recently used first
    std::size_t builds_ = 0;
};

// The cache the desktop program's windows share.
SummaryCache& sharedSummaries();

} // namespace sx
