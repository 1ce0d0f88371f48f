#pragma once
// A small module and a player that counts its ticks, for the player tests.

#include "player/player.h"

#include "model/module.h"
#include "model/song.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace sx::test {

class CountingPlayer : public Player {
public:
    int ticks = 0;

protected:
    void onTick() override {
        Player::onTick();
        ++ticks;
    }
};

struct PlayStates : PlayerListener {
    std::vector<PlayState> states;
    int stopRequests = 0;
    void playStateChanged(PlayState state) override { states.push_back(state); }
    void stopRequested() override { ++stopRequests; }
    void positionHeard(const PositionSnapshot&) override {}
};

// The frames of the first `ticks` ticks, the 16-bit fraction accumulated as
// the mixer does.
inline std::uint64_t framesOfTicks(std::uint64_t ticks, std::uint32_t whole,
                                   std::uint32_t fraction) {
    std::uint64_t frames = 0;
    std::uint32_t accumulator = 0;
    for (std::uint64_t i = 0; i < ticks; ++i) {
        frames += whole + (((accumulator & 0xFFFF) + fraction > 65535) ? 1 : 0);
        accumulator += fraction;
    }
    return frames;
}

// Keeps the output mutex of the tests away from a real instance's: a
// folder of the test process's own, removed when the process ends (ctest
// starts one process a test, and each would leave its folder behind).
inline void privateLockFolder() {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("sonorix-player-test-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
    };
    static const Folder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
}

// A device that plays nothing: enough for starts that want the device.
class SilentOutput : public AudioOutput {
public:
    SilentOutput(Mixer& mixer, std::uint32_t rate) : mixer_(mixer), rate_(rate) {}
    [[nodiscard]] std::uint32_t rate() const override { return rate_; }
    void start(std::uint32_t bufferFrames, EffectGroupSet&) override {
        mixer_.prepareEffectGroups(bufferFrames);
    }

private:
    Mixer& mixer_;
    std::uint32_t rate_;
};

struct PlayerFixture {
    static constexpr std::uint8_t kNote = 37; // index 36: 8372 Hz at finetune 0
    Module module;
    std::unique_ptr<CountingPlayer> player;
    PlayStates listener;
    std::uint32_t frequencyChoice = 0; // 11025 Hz keeps tick stepping cheap

    PlayerFixture() {
        privateLockFolder();
        player = std::make_unique<CountingPlayer>();
        player->setSettingsReader([this] {
            PlayerSettings settings;
            settings.frequency = frequencyChoice;
            return settings;
        });
        player->setListener(&listener);
        player->mixer().setOutputFactory([](Mixer& mixer, bool, std::uint32_t rate) {
            return std::make_unique<SilentOutput>(mixer, rate);
        });
        // Slot 0: a loud looping DC sample, so "sounding" is "not zero".
        auto data = std::make_unique<SampleData>(64, false, true);
        for (std::uint32_t f = 0; f < 64; ++f)
            data->setValue(f, 0, 16000);
        module.setSampleData(0, std::move(data));
        Instrument& instrument = module.instrument(0);
        instrument.setVolume(64);
        instrument.setLoopStartRaw(0);
        instrument.setLoopLengthRaw(64);
        instrument.setFlag(instflag::Loop, true);
        Song& song = song0();
        song.block(0)->resize(16, 4);
        song.setChannels(4);
    }
    ~PlayerFixture() { player->setListener(nullptr); }

    Song& song0() { return module.currentSong(); }
    Block& block0() { return *song0().block(0); }
    void note(int line, int track, std::uint8_t value, std::uint8_t instrument = 1) {
        block0().note(line, track) = NoteCell{value, instrument};
    }
    void command(int line, int track, std::uint8_t number, std::uint8_t high, int page = 0) {
        block0().command(line, track, page) = CommandCell{number, high, 0, 0};
    }
    void endAfterBlock0() {
        song0().playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::stop()};
    }
    void render() { player->play({.module = &module, .render = true}); }

    [[nodiscard]] int channels() const {
        return module.currentSong().flag(songflag::Stereo) ? 2 : 1;
    }
    // Runs until n more ticks have happened (or the song has finished).
    void runTicks(int n) {
        std::int32_t frame[2];
        const int target = player->ticks + n;
        while (player->ticks < target && !player->finished())
            player->fill(std::span(frame, static_cast<std::size_t>(channels())));
        player->deliverNotices(); // as the program's notice timer would
    }
    // The next `frames` frames of output (first channel).
    std::vector<std::int32_t> frames(std::size_t count) {
        std::vector<std::int32_t> out(count * static_cast<std::size_t>(channels()));
        player->fill(out);
        player->deliverNotices();
        std::vector<std::int32_t> left(count);
        for (std::size_t i = 0; i < count; ++i)
            left[i] = out[i * static_cast<std::size_t>(channels())];
        return left;
    }
};

// Frames from the start until the first silent one.
inline std::size_t soundingFrames(const std::vector<std::int32_t>& out) {
    std::size_t n = 0;
    while (n < out.size() && out[n] != 0)
        ++n;
    return n;
}

} // namespace sx::test
