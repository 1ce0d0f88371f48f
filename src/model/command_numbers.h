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
// What the trackers' songs ask beyond the commands above (numbers the
// format left free on mixer tracks).
inline constexpr std::uint8_t SetTrackVolume = 0x26;      // the track's volume 0..40 (hex)
inline constexpr std::uint8_t TrackVolumeSlide = 0x27;    // signed amount; level low 01: fine
inline constexpr std::uint8_t SetMasterVolume = 0x28;     // in half steps: 0..80 (hex)
inline constexpr std::uint8_t MasterVolumeSlide = 0x2A;   // signed half steps; level low 01: fine
inline constexpr std::uint8_t PanSlide = 0x2B;            // signed 1/8 steps; level low 01: fine
inline constexpr std::uint8_t Tremor = 0x2C;              // ticks on, ticks off
inline constexpr std::uint8_t RetriggerVolume = 0x2D;     // interval, volume change
inline constexpr std::uint8_t Panbrello = 0x2F;           // speed and depth nibbles
inline constexpr std::uint8_t FineVibrato = 0x30;         // speed and depth nibbles
inline constexpr std::uint8_t WaveformControl = 0x40;     // which, waveform
inline constexpr std::uint8_t NoteAction = 0x41;          // the trackers' S7x
inline constexpr std::uint8_t ReleaseNote = 0x42;         // on tick level high
inline constexpr std::uint8_t EnvelopePosition = 0x43;    // tick (16 bits)
inline constexpr std::uint8_t NoteFilterCutoff = 0x44;    // 0..7F
inline constexpr std::uint8_t NoteFilterResonance = 0x45; // 0..7F

// What command 40 sets (level high); level low is the waveform (0 sine,
// 1 ramp down, 2 square, 3 random; +4 keeps the phase when a note starts),
// or for glissando 0 off, 1 on.
namespace waveform {
inline constexpr std::uint8_t Vibrato = 0;
inline constexpr std::uint8_t Tremolo = 1;
inline constexpr std::uint8_t Panbrello = 2;
inline constexpr std::uint8_t Glissando = 3;
inline constexpr std::uint8_t Sine = 0;
inline constexpr std::uint8_t RampDown = 1;
inline constexpr std::uint8_t Square = 2;
inline constexpr std::uint8_t Random = 3;
inline constexpr std::uint8_t KeepPhase = 4;
} // namespace waveform

// Command 41 (level high): what becomes of the track's notes.
namespace noteaction {
inline constexpr std::uint8_t CutPast = 0;     // the track's background notes stop
inline constexpr std::uint8_t ReleasePast = 1; // ... are released
inline constexpr std::uint8_t FadePast = 2;    // ... fade out
inline constexpr std::uint8_t NewNoteCut = 3;  // the sounding note's new-note action
inline constexpr std::uint8_t NewNoteContinue = 4;
inline constexpr std::uint8_t NewNoteOff = 5;
inline constexpr std::uint8_t NewNoteFade = 6;
inline constexpr std::uint8_t VolumeEnvelopeOff = 7; // the sounding note's envelopes
inline constexpr std::uint8_t VolumeEnvelopeOn = 8;
inline constexpr std::uint8_t PanningEnvelopeOff = 9;
inline constexpr std::uint8_t PanningEnvelopeOn = 10;
inline constexpr std::uint8_t PitchEnvelopeOff = 11;
inline constexpr std::uint8_t PitchEnvelopeOn = 12;
} // namespace noteaction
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
