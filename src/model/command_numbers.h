#pragma once
// The player command numbers, named once for everything that writes or reads
// command cells: the importers, the module loader's conversions, the player's
// handlers and the editor's tools. The names follow what a command does on a
// mixer track; where MIDI tracks give a number another meaning, that name is
// listed too.

#include <cstdint>

namespace sx::cmd {

inline constexpr std::uint8_t Arpeggio = 0x00; // no command when both bytes are 0
inline constexpr std::uint8_t PitchSlideUp = 0x01;
inline constexpr std::uint8_t PitchSlideDown = 0x02;
inline constexpr std::uint8_t Portamento = 0x03;
inline constexpr std::uint8_t VibratoDeeper = 0x04;
inline constexpr std::uint8_t VolumeSlidePortamento = 0x05;
inline constexpr std::uint8_t VolumeSlideVibrato = 0x06;
inline constexpr std::uint8_t Tremolo = 0x07;
inline constexpr std::uint8_t SetHoldDecay = 0x08;
inline constexpr std::uint8_t SetTicksPerLine = 0x09;
inline constexpr std::uint8_t VolumeSlideAlt = 0x0A; // as VolumeSlide on mixer tracks
inline constexpr std::uint8_t PositionJump = 0x0B;
inline constexpr std::uint8_t SetVolume = 0x0C;
inline constexpr std::uint8_t VolumeSlide = 0x0D;
inline constexpr std::uint8_t SynthWaveformPosition = 0x0E;
inline constexpr std::uint8_t PlayingSpeed = 0x0F; // and its special forms, below
inline constexpr std::uint8_t SendMidiMessage = 0x10;
inline constexpr std::uint8_t FinePitchSlideUp = 0x11;
inline constexpr std::uint8_t FinePitchSlideDown = 0x12;
inline constexpr std::uint8_t PitchDownThreeTicks = 0x13;
inline constexpr std::uint8_t VibratoShallower = 0x14;
inline constexpr std::uint8_t SetFinetune = 0x15;
inline constexpr std::uint8_t BlockLoop = 0x16;
inline constexpr std::uint8_t MidiVolume = 0x17; // MIDI tracks only
inline constexpr std::uint8_t SetVolumeToZero = 0x18;
inline constexpr std::uint8_t InitialSampleOffset = 0x19;
inline constexpr std::uint8_t FineVolumeSlideUp = 0x1A;
inline constexpr std::uint8_t FineVolumeSlideDown = 0x1B;
inline constexpr std::uint8_t SetMidiPreset = 0x1C;
inline constexpr std::uint8_t NextBlock = 0x1D;
inline constexpr std::uint8_t BlockDelay = 0x1E;
inline constexpr std::uint8_t NoteDelayRetrigger = 0x1F;
inline constexpr std::uint8_t SampleOffset = 0x20; // 2000: play backwards
inline constexpr std::uint8_t ConstantPitchSlideUp = 0x21;
inline constexpr std::uint8_t ConstantPitchSlideDown = 0x22;
inline constexpr std::uint8_t FilterSweep = 0x23;
inline constexpr std::uint8_t FilterCutoff = 0x24;
inline constexpr std::uint8_t FilterTypeResonance = 0x25;
inline constexpr std::uint8_t RelativeSampleOffset = 0x29;
inline constexpr std::uint8_t TrackPan = 0x2E;
// MIDI controller commands: 0x31..0x3F use the song's controller slots 1..15.
inline constexpr std::uint8_t FirstControllerCommand = 0x31;
inline constexpr std::uint8_t LastControllerCommand = 0x3F;

// Meanings of the same numbers on MIDI tracks.
inline constexpr std::uint8_t MidiController = 0x00;
inline constexpr std::uint8_t MidiBendSet = 0x03;
inline constexpr std::uint8_t MidiModulation = 0x04;
inline constexpr std::uint8_t MidiRememberController = 0x05;
inline constexpr std::uint8_t MidiPolyAftertouch = 0x0A;
inline constexpr std::uint8_t MidiChannelPressure = 0x0D;
inline constexpr std::uint8_t MidiPan = 0x0E;

// The first data byte of command 0F: 01..F0 set the tempo, the rest are
// these special forms.
namespace speed {
inline constexpr std::uint8_t BlockBreak = 0x00;
inline constexpr std::uint8_t LastTempo = 0xF0;
inline constexpr std::uint8_t PlayNoteTwice = 0xF1;
inline constexpr std::uint8_t DelayNoteThreeTicks = 0xF2;
inline constexpr std::uint8_t PlayNoteThreeTimes = 0xF3;
inline constexpr std::uint8_t TrioleStart = 0xF4;
inline constexpr std::uint8_t TrioleEnd = 0xF5;
inline constexpr std::uint8_t WaitForMidi = 0xF7;
// The Amiga's output filter, off and on: kept from imported modules, nothing
// on our mixer.
inline constexpr std::uint8_t AmigaFilterOff = 0xF8;
inline constexpr std::uint8_t AmigaFilterOn = 0xF9;
inline constexpr std::uint8_t HoldPedalOn = 0xFA;  // MIDI tracks
inline constexpr std::uint8_t HoldPedalOff = 0xFB; // MIDI tracks
inline constexpr std::uint8_t ChangePitch = 0xFD;
inline constexpr std::uint8_t StopPlaying = 0xFE;
inline constexpr std::uint8_t KillNote = 0xFF;
} // namespace speed

// Commands whose one-byte argument (in older file formats and in trackers)
// belongs in level low rather than level high.
[[nodiscard]] constexpr bool argumentInLevelLow(std::uint8_t command) {
    return command == Arpeggio || command == InitialSampleOffset;
}

} // namespace sx::cmd
