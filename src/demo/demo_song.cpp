#include "demo/demo_song.h"

#include "model/module.h"
#include "model/song.h"
#include "model/synth_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace sx::cli {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Every pitched instrument is one cycle of this many frames, so note index
// i sounds at the pitch table's rate / 32: index 12 * (octave - 1) + semitone
// is the note of that octave (A2 = 110 Hz is index 21).
constexpr int kCycle = 32;

std::uint8_t pitch(int octave, int semitone) {
    return static_cast<std::uint8_t>(12 * (octave - 1) + semitone + 1); // note = index + 1
}

// A looping single-cycle 16-bit waveform from harmonic amplitudes.
std::unique_ptr<SampleData> cycle(std::initializer_list<double> harmonics, double level) {
    auto data = std::make_unique<SampleData>(kCycle, false, true);
    for (int f = 0; f < kCycle; ++f) {
        double value = 0;
        int h = 1;
        for (double amplitude : harmonics)
            value += amplitude * std::sin(kTwoPi * h++ * f / kCycle);
        data->setValueClamped(static_cast<std::uint32_t>(f), 0,
                              static_cast<std::int32_t>(std::lround(value * level)));
    }
    return data;
}

// A one-shot drum at 22050 Hz.
std::unique_ptr<SampleData> drum(double seconds, auto&& shape) {
    const auto frames = static_cast<std::uint32_t>(seconds * 22050);
    auto data = std::make_unique<SampleData>(frames, false, true);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double t = f / 22050.0;
        data->setValueClamped(f, 0, static_cast<std::int32_t>(std::lround(shape(t) * 30000)));
    }
    return data;
}

void setInstrument(Module& module, int slot, std::string_view name, std::uint32_t volume,
                   std::uint16_t hold, std::uint16_t decay, bool loop,
                   std::unique_ptr<SampleData> data) {
    Instrument& instrument = module.instrument(slot);
    instrument.setName(name);
    instrument.setVolume(volume);
    instrument.setHold(hold);
    instrument.setDecay(decay);
    if (loop) {
        instrument.setLoopStartRaw(0);
        instrument.setLoopLengthRaw(data->length());
        instrument.setFlag(instflag::Loop, true);
    }
    module.setSampleData(slot, std::move(data));
}

enum Slot { Kick = 1, Snare, Hat, Bass, Lead, Pad, Synth, Hybrid };
enum Track {
    KickTrack,
    DrumTrack,
    BassTrack,
    LeadTrack,
    PadLow,
    PadHigh,
    SynthTrack,
    HybridTrack,
    kTrackCount
};

// One cycle of kCycle 8-bit values, so synth notes share the samples' pitch.
Waveform waveform(auto&& shape) {
    Waveform wave;
    wave.setWords(kCycle / 2);
    for (int f = 0; f < kCycle; ++f)
        wave.data[static_cast<std::size_t>(f)] =
            static_cast<std::int8_t>(std::lround(shape(static_cast<double>(f) / kCycle) * 100));
    return wave;
}

void setProgram(SynthSound::Program& program, std::size_t at,
                std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), program.begin() + static_cast<std::ptrdiff_t>(at));
}

// A synthetic sound: a square that swells, turns into a saw with vibrato
// and fades; released through position 20 of its volume program.
std::unique_ptr<SynthSound> synthSound() {
    auto sound = std::make_unique<SynthSound>();
    sound->appendWaveform(waveform([](double x) { return x < 0.5 ? 0.8 : -0.8; }));
    sound->appendWaveform(waveform([](double x) { return 1.0 - 2.0 * x; }));
    sound->volumeProgram().fill(0xFF);
    sound->waveformProgram().fill(0xFF);
    // Swell, then fall by one per step; the release (at the decay, 20)
    // falls by six. 0xFB holds like 0xFF but does not end the stored
    // program, so the release part is saved with it.
    std::fill_n(sound->volumeProgram().begin(), 20, std::uint8_t{0xFB});
    setProgram(sound->volumeProgram(), 0, {0x18, 0x28, 0x34, 0x3C, 0xF2, 0x01});
    setProgram(sound->volumeProgram(), 20, {0xF2, 0x06, 0xFF});
    // Square, four steps later the saw with a gentle vibrato.
    setProgram(sound->waveformProgram(), 0, {0x00, 0xF1, 0x04, 0x01, 0xF4, 0x20, 0xF5, 0x30, 0xFF});
    sound->setVolumeProgramLength(23);
    sound->setWaveformProgramLength(9);
    sound->setVolumeSpeed(1);
    sound->setWaveformSpeed(2);
    return sound;
}

// A hybrid: a bright looping sample that gives way to a soft sine (waveform
// 1) after eight steps, fading as it goes.
std::unique_ptr<SynthSound> hybridSound() {
    auto sound = std::make_unique<SynthSound>();
    sound->takeBuffers(*cycle({1.0, 0.7, 0.5, 0.4, 0.3, 0.2}, 9000));
    sound->appendWaveform(); // waveform 0 stands for the sample
    sound->appendWaveform(waveform([](double x) { return std::sin(kTwoPi * x); }));
    sound->volumeProgram().fill(0xFF);
    sound->waveformProgram().fill(0xFF);
    setProgram(sound->volumeProgram(), 0, {0x40, 0xF1, 0x08, 0xF2, 0x01, 0xFF});
    setProgram(sound->waveformProgram(), 0, {0xF1, 0x08, 0x01, 0xFF});
    sound->setVolumeProgramLength(6);
    sound->setWaveformProgramLength(4);
    sound->setVolumeSpeed(1);
    sound->setWaveformSpeed(1);
    return sound;
}

struct Chord {
    int root;  // semitone of the bass note (octave 2)
    int third; // semitones above the root
    int fifth;
};
// Am, F, C, G: two lines of sixteen per chord, four chords per block.
constexpr Chord kChords[4] = {{9, 3, 7}, {5, 4, 7}, {0, 4, 7}, {7, 4, 7}};

void put(Block& block, int line, int track, std::uint8_t note, int slot) {
    block.note(line, track) = NoteCell{note, static_cast<std::uint8_t>(slot)};
}
void command(Block& block, int line, int track, int page, std::uint8_t number, std::uint8_t high,
             std::uint8_t low = 0) {
    block.command(line, track, page) = CommandCell{number, high, low, 0};
}

void drums(Block& block, bool full) {
    for (int line = 0; line < 64; ++line) {
        if (line % 8 == 0 || (full && line % 16 == 10))
            put(block, line, KickTrack, note::Rate22k, Kick);
        if (line % 8 == 4)
            put(block, line, DrumTrack, note::Rate22k, Snare);
        else if (full && line % 2 == 0)
            put(block, line, DrumTrack, note::Rate22k, Hat);
    }
}

void bass(Block& block) {
    for (int line = 0; line < 64; ++line) {
        const Chord& chord = kChords[line / 16];
        if (line % 4 == 0) put(block, line, BassTrack, pitch(2, chord.root), Bass);
        if (line % 4 == 2) put(block, line, BassTrack, pitch(3, chord.root), Bass);
    }
}

void pad(Block& block) {
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = kChords[bar];
        put(block, bar * 16, PadLow, pitch(4, chord.root + chord.third), Pad);
        put(block, bar * 16, PadHigh, pitch(4, chord.root + chord.fifth), Pad);
        // Page 1 brings the pad in softly.
        command(block, bar * 16, PadLow, 1, 0x0C, 0x30);
        command(block, bar * 16, PadHigh, 1, 0x0C, 0x30);
    }
}

void lead(Block& block, bool variation) {
    // Melody steps (semitones above A3) per line; -1 rests, -2 note-off.
    static constexpr int kTheme[32] = {0, -1, 3, -1, 7, -1, 5, 3,  0, -1, -2, -1, 3, 5,  7,  -1,
                                       8, -1, 7, -1, 5, -1, 3, -1, 5, -1, 3,  2,  0, -1, -2, -1};
    static constexpr int kAnswer[32] = {12, -1, 10, -1, 7, -1, 10, 12, 15, -1, -2,
                                        -1, 12, -1, 10, 7, 8,  -1, 10, -1, 12, -1,
                                        7,  -1, 5,  3,  2, -1, 0,  -1, -2, -1};
    const int* melody = variation ? kAnswer : kTheme;
    for (int line = 0; line < 64; ++line) {
        const int step = melody[line % 32];
        if (step == -2)
            put(block, line, LeadTrack, note::Off, 0);
        else if (step >= 0)
            put(block, line, LeadTrack, pitch(3, 9 + step), Lead);
    }
    // Page 1: louder answer, and a longer hold on the last phrase.
    command(block, 0, LeadTrack, 1, 0x0C, variation ? 0x60 : 0x50);
    command(block, 48, LeadTrack, 1, 0x08, 0x26);
}

// The synth plays the chord roots as arpeggios through a swept filter.
void synthLine(Block& block) {
    for (int line = 0; line < 64; line += 4) {
        const Chord& chord = kChords[line / 16];
        put(block, line, SynthTrack, pitch(4, chord.root), Synth);
        command(block, line, SynthTrack, 0, 0x00, 0x00,
                static_cast<std::uint8_t>(chord.third << 4 | chord.fifth));
    }
    command(block, 1, SynthTrack, 1, 0x25, 0x80, 0x01);  // resonant low-pass
    command(block, 0, SynthTrack, 1, 0x23, 0x40, 0x08);  // sweep down...
    command(block, 32, SynthTrack, 1, 0x23, 0xF0, 0x10); // ...and up again
    command(block, 62, SynthTrack, 1, 0x04, 0x46);       // vibrato on the last note
}

// The hybrid answers the lead: it glides between chord tones and bends
// the last note down.
void hybridLine(Block& block) {
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = kChords[bar];
        put(block, bar * 16 + 2, HybridTrack, pitch(4, chord.root + chord.fifth), Hybrid);
        put(block, bar * 16 + 10, HybridTrack, pitch(4, chord.root + chord.third), Hybrid);
        command(block, bar * 16 + 10, HybridTrack, 0, 0x03, 0x08, 0x00); // portamento
    }
    command(block, 58, HybridTrack, 0, 0x02, 0x01, 0x00); // pitch slide down
    command(block, 59, HybridTrack, 0, 0x0D, 0x04);       // and fade
}

} // namespace

std::unique_ptr<Module> buildDemoModule() {
    auto module = std::make_unique<Module>();
    module->setAnnotationShort("Sonorix demo: an original song made from synthesised samples.");

    setInstrument(*module, Kick - 1, "Kick", 127, 0, 0, false, drum(0.30, [](double t) {
        const double phase = kTwoPi * (45 * t + 110 * (1 - std::exp(-t * 28)) / 28);
        return std::sin(phase) * std::exp(-t * 11);
    }));
    std::minstd_rand noise(20260101);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    setInstrument(*module, Snare - 1, "Snare", 100, 0, 0, false, drum(0.22, [&](double t) {
        return (0.7 * white(noise) + 0.4 * std::sin(kTwoPi * 190 * t)) * std::exp(-t * 18);
    }));
    double last = 0;
    setInstrument(*module, Hat - 1, "Hat", 70, 0, 0, false, drum(0.06, [&](double t) {
        const double sample = white(noise);
        const double high = sample - last; // a crude high-pass
        last = sample;
        return 0.5 * high * std::exp(-t * 60);
    }));
    setInstrument(*module, Bass - 1, "Bass", 110, 3, 3, true,
                  cycle({1.0, 0.5, 0.33, 0.25, 0.2}, 14000));
    setInstrument(*module, Lead - 1, "Lead", 90, 0, 2, true,
                  cycle({1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14}, 15000));
    setInstrument(*module, Pad - 1, "Pad", 64, 0, 1, true, cycle({1.0, 0.3, 0.1}, 16000));
    setInstrument(*module, Synth - 1, "Synth Arp", 80, 3, 20, false, synthSound());
    setInstrument(*module, Hybrid - 1, "Hybrid Glide", 90, 0, 0, true, hybridSound());

    Song& song = module->currentSong();
    song.setName("Sonorix Demo");
    song.setTempo(125);
    song.setLinesPerBeat(4);
    song.setTicksPerLine(6);
    song.setBpmMode(true);
    song.setChannels(kTrackCount);
    song.setFlag(songflag::Stereo, true);
    const int pans[kTrackCount] = {0, 3, -2, 6, -10, 10, -6, 8};
    for (int track = 0; track < kTrackCount; ++track)
        song.setTrackPan(track, pans[track]);

    // The lead plays through its own group with an echo of three lines.
    EffectGroupSet& groups = song.effectGroups();
    groups.append("Lead Echo");
    EffectGroup& echo = *groups.get(1);
    echo.setEchoType(EchoType::Cross);
    echo.setEchoRate(360);
    echo.setEchoDepth(2);
    groups.setTrackGroup(LeadTrack, 1);
    // The synth's filter sweep acts on a group of its own.
    groups.append("Synth Filter");
    groups.setTrackGroup(SynthTrack, 2);

    // Blocks: intro, groove, theme, answer, outro.
    auto makeBlock = [&](std::string_view name) -> Block& {
        auto block = std::make_unique<Block>(64, kTrackCount, 2);
        block->setName(name);
        return song.appendBlock(std::move(block));
    };
    Block& intro = *song.block(0);
    intro.resize(64, kTrackCount);
    intro.setPages(2);
    intro.setName("Intro");
    drums(intro, false);
    bass(intro);

    Block& groove = makeBlock("Groove");
    drums(groove, true);
    bass(groove);
    pad(groove);
    synthLine(groove);

    Block& theme = makeBlock("Theme");
    drums(theme, true);
    bass(theme);
    pad(theme);
    lead(theme, false);
    hybridLine(theme);

    Block& answer = makeBlock("Answer");
    drums(answer, true);
    bass(answer);
    pad(answer);
    lead(answer, true);
    synthLine(answer);
    hybridLine(answer);

    Block& outro = makeBlock("Outro");
    pad(outro);
    for (int bar = 0; bar < 4; ++bar)
        put(outro, bar * 16, BassTrack, pitch(2, kChords[bar].root), Bass);
    put(outro, 0, KickTrack, note::Rate22k, Kick);
    // The last bar slows down on page 1.
    command(outro, 48, KickTrack, 1, 0x0F, 110);
    command(outro, 56, KickTrack, 1, 0x0F, 95);

    // The playing sequence, ending with "Stop playing".
    PlayingSequence& sequence = *song.playingSequence(0);
    sequence.setName("Demo");
    sequence.entries() = {SequenceEntry::block(0), SequenceEntry::block(1), SequenceEntry::block(2),
                          SequenceEntry::block(3), SequenceEntry::block(2), SequenceEntry::block(3),
                          SequenceEntry::block(1), SequenceEntry::block(4), SequenceEntry::stop()};
    return module;
}

} // namespace sx::cli
