// The player mixes synth sounds and samples on its own thread while the
// editors change them through the edit layer. Run under the thread and
// address sanitizers, this is where a waveform or program edit made without
// the audio lock, or a buffer freed under the mixer, shows.

#include "edit/module_editor.h"
#include "model/module.h"
#include "player/player.h"
#include "recording_sink.h"
#include "sample_editing/sample_editor.h"
#include "sample_fixtures.h"
#include "synth_editing/synth_editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sx {
namespace {

constexpr int kSynthSlot = 0;
constexpr int kSampleSlot = 1;

// Plays a module on its own mixer thread for the whole test. The constructor fills the editor's
// live module, starts `play`, then starts the thread, which calls `fill` until `done` is set and
// counts each fill. The edits go through `editor` while that thread runs.
struct PlayingModule {
    PlayingModule() {
        player.setSettingsReader([] {
            PlayerSettings settings;
            settings.frequency = 0; // 11025 Hz: many ticks per second of mixing
            return settings;
        });
        Module& module = editor.liveModule();
        auto synth = std::make_unique<SynthSound>();
        for (int i = 0; i < 4; ++i) {
            Waveform wave;
            // The four waveforms are 16, 32, 48 and 64 words long, so waveform edits meet
            // different lengths.
            wave.setWords(16 + 16 * static_cast<std::uint32_t>(i));
            generateWaveform(wave, WaveShape::SawUp);
            synth->appendWaveform(wave);
        }
        const std::uint8_t waveform[] = {0x00, 0x01, 0x02, 0x03, 0xFE, 0x00};
        std::copy(std::begin(waveform), std::end(waveform), synth->waveformProgram().begin());
        synth->setWaveformProgramLength(sizeof waveform);
        synth->volumeProgram()[0] = 0x40;
        synth->volumeProgram()[1] = 0xFF;
        synth->setVolumeProgramLength(2);
        synth->setVolumeSpeed(1);
        synth->setWaveformSpeed(1);
        module.setSampleData(kSynthSlot, std::move(synth));
        module.setSampleData(kSampleSlot, test::sampleOf(test::sine(20000, 50)));
        module.setLoop(kSampleSlot, 100, 10000, true);
        for (int slot : {kSynthSlot, kSampleSlot})
            module.instrument(slot).setVolume(64);
        // All 64 lines of 4 tracks hold notes. Notes run 25..36 as (line + track) % 12 cycles, and
        // the instrument number alternates between 1 and 2 by track, so both sounds are mixed all
        // the time.
        for (int line = 0; line < 64; ++line)
            for (int track = 0; track < 4; ++track)
                module.currentSong().block(0)->note(line, track) =
                    NoteCell{std::uint8_t(25 + (line + track) % 12), std::uint8_t(1 + track % 2)};
        // Two ticks per line, together with the low mixing rate, make the player step through its
        // programs often.
        module.currentSong().setTicksPerLine(2);
        player.play({.module = &module, .render = true});
        mixer = std::thread([this] {
            std::vector<std::int32_t> buffer(2 * 256);
            while (!done.load()) {
                player.fill(buffer);
                fills.fetch_add(1);
            }
        });
    }
    // `done` must be set before `join`, or the loop never ends. Joining before `stop` keeps `fill`
    // from running on a stopped player.
    ~PlayingModule() {
        done = true;
        mixer.join();
        player.stop();
    }

    // `sink` is declared first, so it is destroyed last and is still there for anything posted
    // while the later members shut down.
    test::SinkScope sink; // program errors the edits cause are posted here
    Player player;
    ModuleEditor editor;
    std::atomic<bool> done{false};
    std::atomic<long> fills{0};
    std::thread mixer;
};

TEST(EditorsStress, SynthAndSampleEditsWhileThePlayerMixesThem) {
    PlayingModule playing;
    ModuleEditor& editor = playing.editor;
    SynthEditor synth(editor);
    SampleEditor samples(editor);
    // Each round starts by selecting the synth slot, because cases 8 and 9 leave the sample slot
    // selected.
    for (int i = 0; i < 1500; ++i) {
        editor.liveModule().selectInstrument(kSynthSlot);
        synth.selectWaveform(static_cast<std::size_t>(i % 4));
        switch (i % 12) {
        case 0:
            synth.generate(WaveShape::Noise, static_cast<std::uint32_t>(i));
            break;
        case 1:
            synth.beginStroke();
            // The pixel's x runs 0..127 and its value −128..127 as `i` grows.
            synth.drawPixel(i % 128, i % 256 - 128);
            break;
        case 2:
            synth.exchange();
            break;
        case 3:
            synth.newWaveform();
            break;
        case 4:
            synth.deleteLastWaveform();
            break;
        case 5:
            synth.insertProgramRow(ProgramColumn::Waveform, i % 4);
            break;
        case 6:
            synth.deleteProgramRow(ProgramColumn::Waveform, i % 4);
            break;
        case 7:
            synth.setSpeeds(1 + i % 3, 1 + i % 2);
            break;
        case 8:
            editor.liveModule().selectInstrument(kSampleSlot);
            samples.setSelection(
                {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 500)});
            samples.reverse();
            break;
        case 9:
            editor.liveModule().selectInstrument(kSampleSlot);
            samples.setSelection({0, 99});
            samples.cut();
            samples.setSelection({5000, 5000});
            samples.paste();
            break;
        case 10:
            editor.undo();
            break;
        case 11:
            editor.redo();
            break;
        }
    }
    // More than 100 fills show that the mixer really ran alongside the edits instead of finishing
    // first.
    EXPECT_GT(playing.fills.load(), 100) << "the mixer ran alongside the edits";
    // Seven of every twelve commands make edits and only one in twelve undoes, so steps must
    // remain at the end.
    EXPECT_TRUE(editor.canUndo());
}

} // namespace
} // namespace sx
