/*
 * Keeps a synth sound's waveform list and its volume and waveform programs, and copies and
 * compares them. Each waveform sits behind a unique pointer. insertWaveform, takeWaveform and
 * clearWaveforms change the list under an AudioLockGuard on engineLink(). The last two first stop
 * the voices reading each waveform's bytes, so no voice keeps a pointer into a freed buffer. clone
 * rebuilds the list through appendWaveform and copies the lengths, speeds and both programs whole.
 */
#include "model/synth_sound.h"

#include "model/engine_hooks.h"

#include <algorithm>

namespace sx {

// Lengths are checked first, so only the first bytes() data bytes are compared: two 4-word
// waveforms match whatever lies past byte 8.
bool Waveform::operator==(const Waveform& other) const {
    return words == other.words &&
           std::equal(data.begin(), data.begin() + bytes(), other.data.begin());
}

SynthSound::SynthSound() {
    // Each program holds kEndOfProgram in its first byte and zeros after it, which fits the
    // default lengths of 1.
    volumeProgram_[0] = kEndOfProgram;
    waveformProgram_[0] = kEndOfProgram;
}

SynthSound::~SynthSound() {
    // Voices still playing from these waveforms are stopped before the buffers are freed.
    clearWaveforms();
}

std::unique_ptr<SampleData> SynthSound::clone() const {
    auto copy = std::make_unique<SynthSound>();
    copy->copySampleFrom(*this);
    // Each waveform is appended as a new heap copy, so the clone shares no buffer with the source.
    for (const auto& waveform : waveforms_)
        copy->appendWaveform(*waveform);
    copy->volumeProgramLength_ = volumeProgramLength_;
    copy->waveformProgramLength_ = waveformProgramLength_;
    copy->volumeSpeed_ = volumeSpeed_;
    copy->waveformSpeed_ = waveformSpeed_;
    copy->volumeProgram_ = volumeProgram_;
    copy->waveformProgram_ = waveformProgram_;
    return copy;
}

Waveform& SynthSound::appendWaveform(const Waveform& waveform) {
    auto added = std::make_unique<Waveform>(waveform);
    // setWords caps the length at kMaxWords, so a copied length of 100 becomes 64 and bytes()
    // never passes the 128-byte array.
    added->setWords(waveform.words);
    waveforms_.push_back(std::move(added));
    return *waveforms_.back();
}

void SynthSound::insertWaveform(std::size_t index, std::unique_ptr<Waveform> waveform) {
    if (!waveform) return;
    waveform->setWords(waveform->words);
    AudioLockGuard lock(engineLink());
    // An index past the end appends: with 3 waveforms, index 10 inserts at 3.
    const std::size_t at = std::min(index, waveforms_.size());
    waveforms_.insert(waveforms_.begin() + static_cast<std::ptrdiff_t>(at), std::move(waveform));
}

std::unique_ptr<Waveform> SynthSound::takeWaveform(std::size_t index) {
    if (index >= waveforms_.size()) return nullptr;
    AudioLockGuard lock(engineLink());
    // The buffer stays alive after this, because its owner moves to the caller rather than being
    // freed.
    lock.stopVoicesUsing(waveforms_[index]->data.data(), waveforms_[index]->data.size());
    std::unique_ptr<Waveform> taken = std::move(waveforms_[index]);
    waveforms_.erase(waveforms_.begin() + static_cast<std::ptrdiff_t>(index));
    return taken;
}

void SynthSound::clearWaveforms() {
    if (waveforms_.empty()) return;
    AudioLockGuard lock(engineLink());
    for (const auto& waveform : waveforms_)
        lock.stopVoicesUsing(waveform->data.data(), waveform->data.size());
    waveforms_.clear();
}

void SynthSound::setVolumeProgramLength(std::uint32_t length) {
    // Out-of-range lengths are pulled in: 0 becomes 1 and 200 becomes 128.
    volumeProgramLength_ = std::clamp<std::uint32_t>(length, 1, kProgramSize);
}

void SynthSound::setWaveformProgramLength(std::uint32_t length) {
    waveformProgramLength_ = std::clamp<std::uint32_t>(length, 1, kProgramSize);
}

bool SynthSound::equalsSynth(const SynthSound& other) const {
    if (!equals(other)) return false;
    if (volumeProgramLength_ != other.volumeProgramLength_ ||
        waveformProgramLength_ != other.waveformProgramLength_ ||
        volumeSpeed_ != other.volumeSpeed_ || waveformSpeed_ != other.waveformSpeed_ ||
        waveforms_.size() != other.waveforms_.size())
        return false;
    // Only the program bytes up to the lengths count; the rest is never read.
    if (!std::equal(volumeProgram_.begin(), volumeProgram_.begin() + volumeProgramLength_,
                    other.volumeProgram_.begin()) ||
        !std::equal(waveformProgram_.begin(), waveformProgram_.begin() + waveformProgramLength_,
                    other.waveformProgram_.begin()))
        return false;
    // Waveforms are compared in list order, so the same waveforms in a different order do not
    // match.
    for (std::size_t i = 0; i < waveforms_.size(); ++i)
        if (!(*waveforms_[i] == *other.waveforms_[i])) return false;
    return true;
}

} // namespace sx
