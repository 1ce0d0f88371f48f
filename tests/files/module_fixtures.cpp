/*
 * Builds the data these file tests save and compare. makeRichModule fills a Module with three
 * songs, plain samples, a synth sound, a hybrid, instruments, envelopes and note behaviour, with
 * values chosen for odd lengths, long names, extremes and unset fields. Sample data, blocks and
 * songs come from the fillSample, fillBlock and fillSong helpers, which depend only on their seed,
 * so the same module is built on every run. TempFile gives each use its own folder under the
 * system temporary directory and removes it on destruction, and getU32, getU16, putU32 and putU16
 * read and write big-endian values with bounds-checked access.
 */
#include "module_fixtures.h"

#include "model/synth_sound.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <unistd.h>

namespace sx::test {

namespace {

// Each channel gets a sine of amplitude 20000 plus an offset in -1000..1000 from frame and seed.
// For frame 0 and seed 0 the value is 0 + 0 - 1000 = -1000, and the total never exceeds 21000 in
// magnitude, so it fits in int16.
void fillSample(SampleData& data, int seed) {
    for (int channel = 0; channel < (data.stereo() ? 2 : 1); ++channel)
        for (std::uint32_t frame = 0; frame < data.length(); ++frame)
            data.setValue(
                frame, channel,
                static_cast<std::int16_t>(20000 * std::sin(frame * 0.01 * (seed + channel + 1)) +
                                          (static_cast<int>(frame * 7919 + seed) % 2001) - 1000));
}

void fillBlock(Block& block, int seed) {
    for (int line = 0; line < block.lines(); ++line) {
        for (int track = 0; track < block.tracks(); ++track) {
            // k mixes line, track and seed, so every third k gets a note in 1..132 and every fifth
            // an instrument in 1..7.
            const int k = line * 31 + track * 7 + seed;
            NoteCell& note = block.note(line, track);
            if (k % 3 == 0) note.note = static_cast<std::uint8_t>(1 + k % 132);
            if (k % 5 == 0) note.instrument = static_cast<std::uint8_t>(1 + (k / 5) % 7);
            for (int page = 0; page < block.pages(); ++page) {
                CommandCell& cell = block.command(line, track, page);
                // c runs over 0..10: cases 0 to 3 set a command, and 4 to 10 leave the cell as it
                // was.
                const int c = (k + page * 13) % 11;
                switch (c) {
                case 0: // the volume command: level high only
                    cell.command = 0x0C;
                    cell.levelHigh = static_cast<std::uint8_t>((k * 3) % 256);
                    break;
                case 1: // level low holds the one-byte argument
                    // Odd k gives command 0x00, even k 0x19.
                    cell.command = (k % 2) ? 0x00 : 0x19;
                    cell.levelLow = static_cast<std::uint8_t>(k % 256);
                    cell.levelHigh = static_cast<std::uint8_t>((k / 3) % 4);
                    break;
                case 2:
                case 3:
                    cell.command = static_cast<std::uint8_t>(0x01 + k % 0x40);
                    // The range 0x01..0x40 would include 0x0C and 0x19, so they become 0x0D; those
                    // two commands come only from cases 0 and 1, with their own argument layout.
                    if (cell.command == 0x0C || cell.command == 0x19) cell.command = 0x0D;
                    cell.levelHigh = static_cast<std::uint8_t>(k % 256);
                    cell.levelLow = static_cast<std::uint8_t>((k * 17) % 256);
                    break;
                default:
                    break;
                }
            }
        }
    }
}

void fillSong(Song& song, int seed, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        // Block b has 16+8b+seed lines, 4+3b+seed tracks and 1+(b+seed)%3 pages; for seed 1 and b
        // 2 that is 33 lines, 11 tracks and 1 page.
        auto block =
            std::make_unique<Block>(16 + b * 8 + seed, 4 + b * 3 + seed, 1 + (b + seed) % 3);
        if (b % 2 == 0) block->setName("Block " + std::to_string(b) + "/" + std::to_string(seed));
        fillBlock(*block, seed * 100 + b);
        song.appendBlock(std::move(block));
    }
    // The first sequence mixes block, stop and goto entries, and its last entry refers to the
    // song's last block, blocks-1.
    auto first = std::make_unique<PlayingSequence>(
        std::vector<SequenceEntry>{SequenceEntry::block(0), SequenceEntry::stop(),
                                   SequenceEntry::block(1), SequenceEntry::gotoPosition(2),
                                   SequenceEntry::block(static_cast<std::uint32_t>(blocks - 1))});
    first->setName("Intro and verse");
    song.appendPlayingSequence(std::move(first));
    auto second = std::make_unique<PlayingSequence>(
        std::vector<SequenceEntry>{SequenceEntry::block(1), SequenceEntry::gotoPosition(0)});
    // This name is exactly 31 characters long.
    second->setName("A name of exactly thirty-one ch");
    song.appendPlayingSequence(std::move(second));
    song.setSections({0, 1, 0});
}

} // namespace

std::unique_ptr<Module> makeRichModule() {
    auto module = std::make_unique<Module>(false);
    for (int s = 0; s < 3; ++s) {
        auto song = std::make_unique<Song>(Song::Empty{});
        // Songs 0 and 2 get three blocks, song 1 gets two.
        fillSong(*song, s, 3 - s % 2);
        song->setName("Song number " + std::to_string(s));
        song->setTempo(100 + s * 20);
        song->setTicksPerLine(3 + s);
        song->setLinesPerBeat(4 + s * 3);
        song->setBpmMode(s != 1); // song 1 keeps the old speed mode
        song->setPlayTranspose(-5 + s * 40);
        song->setChannels(8 + s * 4);
        song->setVolumeAdjust(90 + s * 110);
        song->setMasterVolume(50 + s * 5);
        // Song 2 gets GmCompatible and Stereo; song 0 gets Stereo, NoSlidesOnFirstTick and
        // FreePanning; song 1 gets Stereo, NoSlidesOnFirstTick and LinearSlides.
        song->setFlags(s == 2 ? (songflag::GmCompatible | songflag::Stereo)
                              : (songflag::NoSlidesOnFirstTick | songflag::Stereo |
                                 (s == 0 ? songflag::FreePanning : 0) |
                                 (s == 1 ? songflag::LinearSlides : 0)));
        for (int track = 0; track < 6; ++track) {
            song->setTrackVolume(track, 10 + track * 9 + s);
            song->setTrackPan(track, -16 + track * 7);
        }
        song->setTrackName(1, "Lead");
        song->setTrackName(3, std::string(80, 'x'));
        EffectGroupSet& groups = song->effectGroups();
        // Group 0 is there before any append, and it takes the non-default settings.
        EffectGroup& global = *groups.get(0);
        global.setEchoType(EchoType::Cross);
        global.setEchoDepth(4);
        global.setEchoRate(120);
        global.setStereoSeparation(-3);
        groups.append("Drums");
        groups.append(""); // a group without a name, default settings
        if (s == 0) {
            groups.append("Pads");
            groups.get(3)->setEchoType(EchoType::Normal);
            groups.get(3)->setStereoSeparation(-4);
            groups.get(3)->setEchoDepth(6);
            groups.get(3)->setEchoRate(999);
        }
        groups.setTrackGroup(0, 1);
        // Track 2 goes to the last group: index 3 in song 0, which also has Pads, and index 2 in
        // the others.
        groups.setTrackGroup(2, groups.count() - 1);
        // Only songs 0 and 2 get MIDI messages and controller slots, so song 1 has neither.
        if (s != 1) {
            auto sysex = std::make_unique<MidiMessage>();
            sysex->setName("GM reset");
            sysex->assign({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x12}); // odd length
            song->appendMidiMessage(std::move(sysex));
            auto empty = std::make_unique<MidiMessage>();
            // The name is exactly 20 characters, and no bytes are assigned to this message.
            empty->setName("Twenty characters ok");
            song->appendMidiMessage(std::move(empty));
            song->controllerSlot(0).setNumber(7);
            song->controllerSlot(0).setType(1);
            song->controllerSlot(14).setNumber(16383);
            song->controllerSlot(14).setType(8);
        }
        module->appendSong(std::move(song));
    }
    module->setAnnotationShort("Short annotation");
    module->setAnnotationLong("First line\r\nSecond line\r\n\r\nLast");

    // The slot number doubles as the seed, so every sample's contents differ.
    auto sample = [&](int slot, std::uint32_t frames, bool stereo, bool wide) {
        auto data = std::make_unique<SampleData>(frames, stereo, wide);
        fillSample(*data, slot);
        module->setSampleData(slot, std::move(data));
    };
    sample(0, 1001, false, false); // 8-bit mono, odd length
    sample(1, 2000, true, true);   // 16-bit stereo
    sample(2, 777, true, false);   // 8-bit stereo
    sample(3, 1500, false, true);  // 16-bit mono

    auto synth = std::make_unique<SynthSound>();
    synth->setVolumeSpeed(5);
    synth->setWaveformSpeed(7);
    // The volume program holds 0x40 down to 0x38 and then the end marker, and its length of 10
    // counts the marker.
    for (std::uint8_t i = 0; i < 9; ++i)
        synth->volumeProgram()[i] = static_cast<std::uint8_t>(0x40 - i);
    synth->volumeProgram()[9] = SynthSound::kEndOfProgram;
    synth->setVolumeProgramLength(10);
    synth->waveformProgram()[0] = 0x01;
    synth->waveformProgram()[1] = SynthSound::kEndOfProgram;
    synth->setWaveformProgramLength(2);
    for (int w = 0; w < 3; ++w) {
        Waveform waveform;
        // For w from 0 to 2 the cap of 64 never applies, giving 8, 16 and 32 words.
        waveform.setWords(static_cast<std::uint32_t>(8 << w) > 64 ? 64 : (8u << w));
        for (std::uint32_t b = 0; b < waveform.bytes(); ++b)
            waveform.data[b] =
                static_cast<std::int8_t>((b * 37 + static_cast<std::uint32_t>(w)) % 256 - 128);
        synth->appendWaveform(waveform);
    }
    module->setSampleData(4, std::move(synth));

    auto hybrid = std::make_unique<SynthSound>();
    {
        // part's buffers are handed to the hybrid inside this block, and part itself ends at the
        // closing brace.
        SampleData part(600, false, true);
        fillSample(part, 5);
        hybrid->takeBuffers(part);
    }
    hybrid->appendWaveform(); // the sample's place
    Waveform square;
    square.setWords(16);
    for (std::uint32_t b = 0; b < square.bytes(); ++b)
        square.data[b] = b < 16 ? 100 : -100;
    hybrid->appendWaveform(square);
    hybrid->volumeProgram()[0] = 0x20;
    hybrid->volumeProgram()[1] = SynthSound::kEndOfProgram;
    hybrid->setVolumeProgramLength(2);
    hybrid->waveformProgram()[0] = SynthSound::kEndOfProgram;
    module->setSampleData(5, std::move(hybrid));

    for (int slot = 0; slot < 7; ++slot) {
        Instrument& instrument = module->instrument(slot);
        instrument.setName("Instrument " + std::to_string(slot + 1));
        // Volumes run 1, 21, ..., 121.
        instrument.setVolume(slot * 20 + 1); // odd values need the extension table
        instrument.setTranspose(slot * 3 - 9);
        // Slot 2 is given 0 directly; the others get slot-4, so slot 4 also ends up 0.
        instrument.setFinetune(slot == 2 ? 0 : slot - 4);
        instrument.setHold(slot * 10);
        instrument.setDecay(128 - slot);
        // Loop goes to odd slots 1, 3 and 5; PingPong, Carried, Disabled and NoMidiNoteOff go to
        // slots 1, 3, 4 and 6 in that order.
        instrument.setFlags((slot & 1 ? instflag::Loop : 0) | (slot == 3 ? instflag::Carried : 0) |
                            (slot == 4 ? instflag::Disabled : 0) |
                            (slot == 1 ? instflag::PingPong : 0) |
                            (slot == 6 ? instflag::NoMidiNoteOff : 0));
        instrument.setLoopStartRaw(slot == 0 ? 101 : 0); // odd start
        // Slot 0 gets loop start 101 and length 333; the other slots get start 0 and length
        // slot*2.
        instrument.setLoopLengthRaw(slot == 0 ? 333 : slot * 2);
    }
    module->instrument(2).setDefaultFrequency(22050);
    module->instrument(6).setMidiChannel(3);
    module->instrument(6).setMidiPreset(10);
    module->instrument(6).setMidiPort(1);
    // Slot 9 lies outside the loop above and gets only a name.
    module->instrument(9).setName("Named only");
    // Envelopes on a sample (all three, every marker), the hybrid (volume
    // only) and a slot with nothing but its auto-vibrato.
    InstrumentEnvelopes full;
    const EnvelopePoint volume[] = {{0, 0}, {4, 64}, {20, 32}, {60, 8}, {65535, 1}};
    full.volume.setPoints(volume);
    full.volume.setOn(true);
    full.volume.setSustain({true, 1, 2});
    full.volume.setLoop({true, 2, 3});
    const EnvelopePoint panning[] = {{0, -32}, {10, 32}};
    full.panning.setPoints(panning);
    full.panning.setOn(true);
    full.panning.setLoop({true, 0, 1});
    const EnvelopePoint pitch[] = {{0, 12}, {30, -7}};
    full.pitch.setPoints(pitch);
    full.pitch.setSustain({true, 1, 1}); // set, but off
    full.fadeOut = 65535;
    full.vibrato = {VibratoWave::RampUp, 15, 200, 1000};
    full.fadeAtEnd = true;
    module->instrument(0).setEnvelopes(full);
    // Note behaviour beside the envelopes, and alone on a slot.
    module->instrument(0).setNoteBehaviour(
        {NewNoteAction::NoteFade, DuplicateCheck::Sample, DuplicateAction::NoteOff, 3, 40, 90});
    NoteBehaviour ringing;
    ringing.newNote = NewNoteAction::Continue;
    ringing.filterCutoff = 0;
    module->instrument(1).setNoteBehaviour(ringing);
    InstrumentEnvelopes swell;
    // This envelope uses only the first two volume points, (0,0) and (4,64).
    swell.volume.setPoints(std::span(volume, 2));
    swell.volume.setOn(true);
    swell.fadeOut = 1;
    module->instrument(5).setEnvelopes(swell);
    // Slot 3 is changed through envelopes() in place, so only its vibrato differs from the
    // defaults.
    module->instrument(3).envelopes().vibrato = {VibratoWave::Random, 64, 1, 0};
    sample(12, 64, false, false); // unnamed, named by no note: kept by "in use"
    return module;
}

TempFile::TempFile(std::string_view name) {
    static std::atomic<int> counter{0};
    // The process id and a shared counter make each folder name unique within and across
    // processes, so fixtures do not collide.
    folder_ = std::filesystem::temp_directory_path() /
              ("sx_files_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / name).string();
}

TempFile::~TempFile() {
    // The error_code overload is used so the destructor does not throw when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::uint8_t> TempFile::bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is truncated and written anew, and the temporary stream closes at the end of the
// statement.
void TempFile::write(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t getU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // This reads big-endian; for example, 12 34 56 78 gives 0x12345678. at() throws
    // std::out_of_range when fewer than four bytes remain.
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}
std::uint16_t getU16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1));
}
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    // The most significant byte goes first, mirroring getU32.
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void putU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(v);
}

} // namespace sx::test
