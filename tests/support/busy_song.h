#pragma once
// A 64-track song with every kind of play-time change: filter sweeps and
// cut-offs on two effect groups (one with cross echo), speed and tempo
// commands, track pans, instrument volumes, MIDI notes (slot 8, channel 1,
// port 0) and looping samples on slots 0..7, half of them with volume,
// panning and pitch envelopes, a fade-out and auto-vibrato. The audio
// thread's worst case,
// for the allocation guard's test and the fill-latency benchmark.

#include "model/command_numbers.h"
#include "model/module.h"
#include "model/sample_data.h"

#include <memory>

namespace sx::test {

// A long sample that loops, so that every note sounds for a while.
inline std::unique_ptr<SampleData> loopingSample(int seed) {
    auto data = std::make_unique<SampleData>(4000, false, true);
    for (std::uint32_t f = 0; f < data->length(); ++f)
        data->setValue(f, 0, static_cast<std::int16_t>((f * (37 + seed)) % 20000 - 10000));
    return data;
}

// Envelopes that loop and sustain, so that every kind steps each tick.
inline void addEnvelopes(InstrumentEnvelopes& envelopes) {
    const EnvelopePoint volume[] = {{0, 0}, {4, 64}, {12, 40}, {20, 56}};
    envelopes.volume.setPoints(volume);
    envelopes.volume.setLoop({true, 1, 3});
    envelopes.volume.setOn(true);
    const EnvelopePoint panning[] = {{0, -32}, {8, 32}, {16, -32}};
    envelopes.panning.setPoints(panning);
    envelopes.panning.setLoop({true, 0, 2});
    envelopes.panning.setOn(true);
    const EnvelopePoint pitch[] = {{0, 8}, {6, -8}, {12, 8}};
    envelopes.pitch.setPoints(pitch);
    envelopes.pitch.setSustain({true, 1, 2});
    envelopes.pitch.setOn(true);
    envelopes.fadeOut = 2048;
    envelopes.vibrato = {VibratoWave::Sine, 16, 40, 8};
}

inline void buildBusySong(Module& module) {
    Song& song = module.currentSong();
    song.setChannels(64);
    song.setFlag(songflag::Stereo, true);
    song.block(0)->resize(64, 64);
    for (int slot = 0; slot < 8; ++slot) {
        module.setSampleData(slot, loopingSample(slot));
        Instrument& instrument = module.instrument(slot);
        instrument.setVolume(64);
        instrument.setLoopStartRaw(0);
        instrument.setLoopLengthRaw(4000);
        instrument.setFlag(instflag::Loop, true);
        if (slot % 2 == 1) addEnvelopes(instrument.envelopes());
    }
    Instrument& midi = module.instrument(8);
    midi.setVolume(100);
    midi.setMidiChannel(1);
    midi.setMidiPort(0);
    song.effectGroups().append("Echo");
    EffectGroup& echo = *song.effectGroups().get(1);
    echo.setEchoType(EchoType::Cross);
    echo.setEchoRate(120);
    for (int track = 32; track < 64; ++track)
        song.effectGroups().setTrackGroup(track, 1);
    Block& block = *song.block(0);
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    for (int line = 0; line < block.lines(); ++line) {
        for (int track = 0; track < 64; ++track) {
            const bool midiTrack = track % 16 == 5;
            block.note(line, track) = NoteCell{byte(13 + (line * 7 + track) % 48),
                                               byte(midiTrack ? 9 : 1 + (line + track) % 8)};
            CommandCell& command = block.command(line, track, 0);
            switch (track % 8) {
            case 0: // a sweep down and up again
                command = CommandCell{cmd::FilterSweep, byte(line % 2 ? 0x10 : 0xF0), 0x20, 0};
                break;
            case 1:
                command = CommandCell{cmd::FilterCutoff, byte(1 + line), 0x40, 0};
                break;
            case 2:
                command = CommandCell{cmd::PlayingSpeed, byte(90 + line), 0, 0};
                break;
            case 3:
                command = CommandCell{cmd::TrackPan, byte(line % 33 - 16), 0, 0};
                break;
            case 4:
                command = CommandCell{cmd::SetVolume, byte(line), 0, 0};
                break;
            case 6:
                command = CommandCell{cmd::SetTicksPerLine, byte(2 + line % 3), 0, 0};
                break;
            default:
                command = CommandCell{cmd::VolumeSlide, 0x01, 0, 0};
                break;
            }
        }
    }
}

// Every sampled note plays on in a background voice when the next note of
// its track starts (the pool fills within a few lines and then gives up its
// quietest voices), half of them through a resonant note filter.
inline void addBackgroundNotes(Module& module) {
    for (int slot = 0; slot < 8; ++slot) {
        NoteBehaviour behaviour;
        behaviour.newNote = NewNoteAction::Continue;
        if (slot % 2 == 0) {
            behaviour.filterCutoff = 0x50;
            behaviour.filterResonance = 0x30;
        }
        module.instrument(slot).setNoteBehaviour(behaviour);
    }
}

// The busy song's plugins (Debian's lv2-examples): eg-amp after every
// effect group and on the master chain, and eg-sampler as the instrument
// of every eighth track's notes (slot 11), for the plugin runs of the
// real-time test and the fill-latency benchmark.
inline constexpr int kBusyPluginSlot = 10;
inline void addBusyPlugins(Module& module) {
    const auto plugin = [](const char* uri) {
        PluginSettings settings;
        settings.uri = uri;
        return settings;
    };
    Song& song = module.currentSong();
    for (std::size_t g = 0; g < song.effectGroups().count(); ++g) {
        song.effectGroups().get(g)->inserts.push_back(plugin("http://lv2plug.in/plugins/eg-amp"));
        song.effectGroups().get(g)->inserts.back().setControl("gain", -1.0f);
    }
    song.masterChain().push_back(plugin("http://lv2plug.in/plugins/eg-amp"));
    module.instrument(kBusyPluginSlot).plugin() = plugin("http://lv2plug.in/plugins/eg-sampler");
    module.instrument(kBusyPluginSlot).setVolume(110);
    Block& block = *song.block(0);
    for (int line = 0; line < block.lines(); ++line)
        for (int track = 7; track < 64; track += 8)
            block.note(line, track).instrument = kBusyPluginSlot + 1;
}

} // namespace sx::test
