#pragma once
// A synthetic sound: short waveforms selected and shaped by a volume program
// and a waveform program. A hybrid is a synth sound that also holds a full
// sample (its SampleData part), which waveform 0 stands for.

#include "model/sample_data.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sx {

struct Waveform {
    static constexpr std::uint32_t kMaxWords = 64;
    // Length in 16-bit words (length × 2 bytes of data are used).
    std::uint32_t words = 0;
    std::array<std::int8_t, kMaxWords * 2> data{};

    void setWords(std::uint32_t count) { words = std::min(count, kMaxWords); }
    [[nodiscard]] std::uint32_t bytes() const { return words * 2; }
    bool operator==(const Waveform& other) const;
};

class SynthSound : public SampleData {
public:
    static constexpr std::size_t kProgramSize = 128;
    static constexpr std::uint8_t kEndOfProgram = 0xFF;
    using Program = std::array<std::uint8_t, kProgramSize>;

    SynthSound();
    ~SynthSound() override;

    [[nodiscard]] bool isSynthSound() const override { return true; }
    [[nodiscard]] std::unique_ptr<SampleData> clone() const override;
    // A hybrid holds a sample besides its waveforms.
    [[nodiscard]] bool isHybrid() const { return length() > 0; }

    [[nodiscard]] std::size_t waveformCount() const { return waveforms_.size(); }
    [[nodiscard]] Waveform* waveform(std::size_t index) {
        return index < waveforms_.size() ? waveforms_[index].get() : nullptr;
    }
    [[nodiscard]] const Waveform* waveform(std::size_t index) const {
        return index < waveforms_.size() ? waveforms_[index].get() : nullptr;
    }
    Waveform& appendWaveform(const Waveform& waveform = {});
    // Puts a prepared waveform at `index` (at the end when beyond), under
    // the audio lock: the list the player reads changes.
    void insertWaveform(std::size_t index, std::unique_ptr<Waveform> waveform);
    // Takes a waveform out of the list under the audio lock, stopping the
    // voices that play it; the caller keeps it (an undo puts it back).
    [[nodiscard]] std::unique_ptr<Waveform> takeWaveform(std::size_t index);
    void clearWaveforms();

    [[nodiscard]] std::uint32_t volumeProgramLength() const { return volumeProgramLength_; }
    [[nodiscard]] std::uint32_t waveformProgramLength() const { return waveformProgramLength_; }
    void setVolumeProgramLength(std::uint32_t length);
    void setWaveformProgramLength(std::uint32_t length);
    [[nodiscard]] std::uint32_t volumeSpeed() const { return volumeSpeed_; }
    [[nodiscard]] std::uint32_t waveformSpeed() const { return waveformSpeed_; }
    void setVolumeSpeed(std::uint32_t speed) { volumeSpeed_ = speed; }
    void setWaveformSpeed(std::uint32_t speed) { waveformSpeed_ = speed; }
    [[nodiscard]] Program& volumeProgram() { return volumeProgram_; }
    [[nodiscard]] const Program& volumeProgram() const { return volumeProgram_; }
    [[nodiscard]] Program& waveformProgram() { return waveformProgram_; }
    [[nodiscard]] const Program& waveformProgram() const { return waveformProgram_; }

    // The sample part as SampleData::equals, then programs and waveforms.
    [[nodiscard]] bool equalsSynth(const SynthSound& other) const;

private:
    // Waveforms live on the heap so that their addresses stay fixed while
    // the list changes: the mixer plays from them.
    std::vector<std::unique_ptr<Waveform>> waveforms_;
    std::uint32_t volumeProgramLength_ = 1;
    std::uint32_t waveformProgramLength_ = 1;
    std::uint32_t volumeSpeed_ = 3;
    std::uint32_t waveformSpeed_ = 3;
    Program volumeProgram_{};
    Program waveformProgram_{};
};

} // namespace sx
