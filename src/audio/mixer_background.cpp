// The mixer's pool of background voices: notes moved off their track by a
// new note play on here until they end or the pool needs their place, and
// the voices' own note filters, which a move to the background takes along.
#include "audio/mixer.h"

#include "audio/voice_filters.h"

#include <algorithm>

namespace sx {

std::size_t Mixer::freeBackgroundSlot() const {
    const BackgroundPool& pool = *pool_;
    for (std::size_t v = 0; v < poolSpan_; ++v)
        if (pool[v].stopped()) return v;
    if (poolSpan_ < pool.size()) return poolSpan_;
    // Full: the quietest goes, and of equally quiet ones the oldest.
    std::size_t quietest = 0;
    for (std::size_t v = 1; v < pool.size(); ++v) {
        const MixVoice& voice = pool[v];
        const MixVoice& best = pool[quietest];
        if (voice.volume < best.volume ||
            (voice.volume == best.volume &&
             nextSerial_ - poolSerial_[v] > nextSerial_ - poolSerial_[quietest]))
            quietest = v;
    }
    return quietest;
}

int Mixer::moveToBackground(int index) {
    if (index < 0 || index >= static_cast<int>(voiceCount_)) return -1;
    MixVoice& voice = voices_[static_cast<std::size_t>(index)];
    if (voice.stopped()) return -1;
    const std::size_t free = freeBackgroundSlot();
    (*pool_)[free] = voice;
    const auto from = static_cast<std::size_t>(index);
    const std::size_t to = kFirstBackgroundVoice + free;
    filters_->on[to] = filters_->on[from];
    filters_->filters[to] = filters_->filters[from];
    poolSerial_[free] = nextSerial_++;
    poolSpan_ = std::max<std::uint32_t>(poolSpan_, static_cast<std::uint32_t>(free + 1));
    return kFirstBackgroundVoice + static_cast<int>(free);
}

void Mixer::stopBackgroundVoices(int track) {
    for (std::uint32_t v = 0; v < poolSpan_; ++v) {
        MixVoice& voice = (*pool_)[v];
        if (track < 0 || voice.track == track) voice.flags |= voiceflag::Stopped;
    }
}

void Mixer::setVoiceFilter(int index, double cutoff, double q) {
    if (playable(index) == nullptr) return;
    const auto slot = static_cast<std::size_t>(index);
    BiquadFilter& filter = filters_->filters[slot];
    if (!filters_->on[slot]) filter = BiquadFilter{};
    setBiquadCoefficients(filter, false, cutoff, q, mixingRate_);
    filters_->on[slot] = true;
}

void Mixer::clearVoiceFilter(int index) {
    if (playable(index) != nullptr) filters_->on[static_cast<std::size_t>(index)] = false;
}

bool Mixer::voiceFiltered(int index) const {
    return index >= 0 && index < kVoiceSlots && filters_->on[static_cast<std::size_t>(index)];
}

bool Mixer::backgroundPlaying(int index) const {
    return isBackground(index) && !slot(index).stopped();
}

int Mixer::backgroundVoicesPlaying() const {
    int playing = 0;
    for (std::uint32_t v = 0; v < poolSpan_; ++v)
        if (!(*pool_)[v].stopped()) ++playing;
    return playing;
}

} // namespace sx
