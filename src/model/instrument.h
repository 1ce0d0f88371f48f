#pragma once
// An instrument slot's record: name, volume, tuning, loop, MIDI routing and
// flags. Its sound data (sample or synth sound) is kept by the module.

#include "app/text.h"
#include "model/engine_hooks.h"
#include "model/envelope.h"
#include "model/note_behaviour.h"
#include "model/play_time_value.h"
#include "model/plugin_settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sx {

namespace instflag {
inline constexpr std::uint32_t Loop = 0x01;
inline constexpr std::uint32_t Carried = 0x02; // kept between file and memory, no effect
inline constexpr std::uint32_t Disabled = 0x04;
inline constexpr std::uint32_t PingPong = 0x08;
inline constexpr std::uint32_t NoMidiNoteOff = 0x10;
} // namespace instflag

class Instrument {
public:
    // Names are model text (see app/text.h), limited in characters: each is
    // one byte in a module file.
    static constexpr std::size_t kMaxNameLength = 40;
    static constexpr std::uint32_t kDefaultRate = 22050;
    static constexpr std::uint32_t kMaxVolume = 127;
    // What an instrument whose volume is 0 gets when sound is loaded into
    // it or made in it: a new slot's volume is 0, which plays nothing.
    static constexpr std::uint32_t kSoundingVolume = kMaxVolume;

    explicit Instrument(std::uint32_t slot = 0) : slot_(slot) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] std::uint32_t volume() const { return volume_; }
    [[nodiscard]] std::uint32_t loopStart() const { return loopStart_; }
    [[nodiscard]] std::uint32_t loopLength() const { return loopLength_; }
    [[nodiscard]] std::int16_t transpose() const { return transpose_; }
    [[nodiscard]] std::int16_t finetune() const { return finetune_; }
    [[nodiscard]] std::uint16_t hold() const { return hold_; }
    [[nodiscard]] std::uint16_t decay() const { return decay_; }
    [[nodiscard]] std::uint32_t midiChannel() const { return midiChannel_; }
    [[nodiscard]] std::uint32_t midiPreset() const { return midiPreset_; }
    [[nodiscard]] std::uint32_t midiBank() const { return midiBank_; }
    [[nodiscard]] std::uint32_t slot() const { return slot_; }
    [[nodiscard]] std::uint32_t midiPort() const { return midiPort_; }
    [[nodiscard]] std::uint32_t defaultFrequency() const { return defaultFrequency_; }
    // The rate notes at the default pitch play at: 0 means 22050 Hz.
    [[nodiscard]] std::uint32_t effectiveRate() const {
        return defaultFrequency_ != 0 ? defaultFrequency_ : kDefaultRate;
    }
    [[nodiscard]] std::uint32_t flags() const { return flags_; }
    [[nodiscard]] bool flag(std::uint32_t bit) const { return (flags_ & bit) != 0; }
    [[nodiscard]] bool isMidi() const { return midiChannel_ != 0; }
    // A plugin instrument: its notes and MIDI commands go to this plugin,
    // whose sound is mixed on the track (none: sampled, synthetic or MIDI).
    [[nodiscard]] const std::optional<PluginSettings>& plugin() const { return plugin_; }
    [[nodiscard]] std::optional<PluginSettings>& plugin() { return plugin_; }
    [[nodiscard]] bool isPlugin() const { return plugin_.has_value(); }
    // Volume, panning and pitch envelopes, fade-out and auto-vibrato.
    [[nodiscard]] const InstrumentEnvelopes& envelopes() const { return envelopes_; }
    [[nodiscard]] InstrumentEnvelopes& envelopes() { return envelopes_; }
    // New-note action, duplicate check and the filter a note starts with.
    [[nodiscard]] const NoteBehaviour& noteBehaviour() const { return noteBehaviour_; }
    void setNoteBehaviour(const NoteBehaviour& behaviour) { noteBehaviour_ = behaviour; }

    void setName(std::string_view name) { name_ = boundedText(name, kMaxNameLength); }
    void setVolume(std::int64_t volume); // 0..127
    void setLoopStartRaw(std::uint32_t start) { loopStart_ = start; }
    void setLoopLengthRaw(std::uint32_t length) { loopLength_ = length; }
    void setTranspose(int semitones);  // -128..127
    void setFinetune(int steps);       // -8..7
    void setHold(std::int64_t hold);   // 0..128
    void setDecay(std::int64_t decay); // 0..128
    void setMidiChannel(std::uint32_t channel);
    void setMidiPreset(std::uint32_t preset) { midiPreset_ = preset; }
    void setMidiBank(std::uint32_t bank) { midiBank_ = bank; }
    void setMidiPort(std::uint32_t port);
    void setDefaultFrequency(std::uint32_t hz) { defaultFrequency_ = hz; }
    void setFlags(std::uint32_t flags) { flags_ = flags; }
    void setFlag(std::uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
    void setEnvelopes(const InstrumentEnvelopes& envelopes) { envelopes_ = envelopes; }

    // Moves the loop start. With keepEnd the loop's end stays: a start at or
    // beyond end - 1 clears the loop, otherwise the length follows.
    void setLoopStart(std::uint32_t start, bool keepEnd);
    // Start and length 0, loop flag off.
    void clearLoop();

    // All fields 0 or empty, except the slot index.
    void reset();
    // Every field except the slot index.
    void copyFrom(const Instrument& other);
    // Every field but the bank and the slot index (envelopes and note
    // behaviour included).
    [[nodiscard]] bool equals(const Instrument& other) const;

    // The module whose slot this is (MIDI routing changes reach its
    // player); a copy is standalone.
    void setEngineLink(std::shared_ptr<EngineLink> link) { link_.bind(std::move(link)); }

private:
    std::string name_;
    PlayTimeValue<std::uint32_t> volume_ = 0; // set by command 0C too
    std::uint32_t loopStart_ = 0;
    std::uint32_t loopLength_ = 0;
    std::int16_t transpose_ = 0;
    std::int16_t finetune_ = 0;
    std::uint16_t hold_ = 0;
    std::uint16_t decay_ = 0;
    std::uint32_t midiChannel_ = 0;
    PlayTimeValue<std::uint32_t> midiPreset_ = 0; // set by command 1C too
    std::uint32_t midiBank_ = 0;
    std::uint32_t slot_ = 0;
    std::uint32_t midiPort_ = 0;
    std::uint32_t defaultFrequency_ = 0;
    std::uint32_t flags_ = 0;
    InstrumentEnvelopes envelopes_;
    NoteBehaviour noteBehaviour_;
    std::optional<PluginSettings> plugin_;
    EngineLinkRef link_;
};

// Loop changes checked against the slot's sample, as the instrument windows
// and the sample editor make them: `sampleFrames` is the length of the
// slot's sample data, none when it has none. A start beyond the last four
// frames, a length below 3 (4 for the whole loop) or no sample clears the
// loop; otherwise the loop is limited to the sample.
void setCheckedLoopStart(Instrument& instrument, std::optional<std::uint32_t> sampleFrames,
                         std::uint32_t start, bool keepEnd);
void setCheckedLoopLength(Instrument& instrument, std::optional<std::uint32_t> sampleFrames,
                          std::uint32_t length);
void setCheckedLoop(Instrument& instrument, std::optional<std::uint32_t> sampleFrames,
                    std::uint32_t start, std::uint32_t length, bool turnOn);

} // namespace sx
