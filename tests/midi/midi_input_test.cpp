/*
 * Tests the MIDI input path. MidiStreamParser cuts raw deliveries into whole messages, and
 * MidiInput queues them from a recording MIDI system and hands them to listeners only on
 * deliver(). SysexCapture turns received dumps into a song message as one undo step, and
 * MidiInputOptions opens and closes the port as options change. InputFixture connects the input to
 * the fake system, a wake counter, a settings reader and a recording Listener; its constructor
 * registers all of them, so tests can inject bytes at once.
 */
#include "midi/input/midi_input.h"
#include "midi/input/midi_input_options.h"
#include "midi/input/midi_stream_parser.h"
#include "midi/input/sysex_capture.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "platform/midi/recording_midi.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One parser serves all deliveries, so running status and an unfinished dump carry over from one
// delivery to the next.
std::vector<Bytes> parse(const std::vector<Bytes>& deliveries) {
    MidiStreamParser parser;
    std::vector<Bytes> out;
    for (const Bytes& bytes : deliveries)
        parser.feed(bytes,
                    [&](std::span<const std::uint8_t> m) { out.emplace_back(m.begin(), m.end()); });
    return out;
}

TEST(MidiStreamParser, CutsDeliveriesIntoWholeMessages) {
    struct Case {
        const char* what;
        std::vector<Bytes> in;
        std::vector<Bytes> out;
    };
    // As the cases expect, real-time bytes come out at once, ahead of the message they interrupt.
    // A dump cut by a status keeps its bytes so far without an F7, and data bytes with no status
    // before them are dropped.
    const Case cases[] = {
        {"running status",
         {{0x90, 0x3C, 0x40, 0x3E, 0x40}, {0x3C, 0x00}},
         {{0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}, {0x90, 0x3C, 0x00}}},
        {"real-time bytes in the middle of a message",
         {{0x90, 0xF8, 0x3C, 0xFE, 0x40}},
         {{0xF8}, {0xFE}, {0x90, 0x3C, 0x40}}},
        {"a dump across deliveries",
         {{0xF0, 0x43}, {0x10, 0xF8}, {0x4C, 0xF7}},
         {{0xF8}, {0xF0, 0x43, 0x10, 0x4C, 0xF7}}},
        {"a dump cut short by a status",
         {{0xF0, 0x43, 0x10, 0xC0, 0x05}},
         {{0xF0, 0x43, 0x10}, {0xC0, 0x05}}},
        {"stray data bytes and a stray F7", {{0x3C, 0x40, 0xF7, 0xC1, 0x07}}, {{0xC1, 0x07}}},
        {"system common ends the running status",
         {{0xB0, 0x07, 0x64, 0xF3, 0x01, 0x07, 0x64}},
         {{0xB0, 0x07, 0x64}, {0xF3, 0x01}}},
        {"a message cut short by another status",
         {{0x90, 0x3C, 0xE0, 0x00, 0x40}},
         {{0xE0, 0x00, 0x40}}},
        {"tune request stands alone", {{0xF6}}, {{0xF6}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.in), c.out) << c.what;

    // A dump over the limit is dropped whole; what follows is read as usual.
    Bytes huge(MidiStreamParser::kMaxSysexBytes + 10, 0x11);
    // With F0 first and F7 last the whole vector is one dump, 10 bytes over kMaxSysexBytes.
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    // Only the note-off that follows the dump comes out.
    EXPECT_EQ(parse({huge, {0x80, 0x3C, 0x00}}), (std::vector<Bytes>{{0x80, 0x3C, 0x00}}));
}

// Records what reaches the main thread.
struct Listener final : MidiInputListener {
    // Each callback has its own vector so tests can check them apart; all receives every message,
    // including notes, dumps and real-time bytes.
    std::vector<MidiNoteEntry> on, off;
    std::vector<Bytes> sysex;
    std::vector<MidiInputMessage> all;
    void noteOn(const MidiNoteEntry& note) override { on.push_back(note); }
    void noteOff(const MidiNoteEntry& note) override { off.push_back(note); }
    void systemExclusive(std::span<const std::uint8_t> bytes, std::uint32_t) override {
        sysex.emplace_back(bytes.begin(), bytes.end());
    }
    void message(const MidiInputMessage& message) override { all.push_back(message); }
};

struct InputFixture {
    platform::midi::RecordingMidiSystem system;
    MidiInputSettings settings;
    // Members are built in declaration order, so system exists before input is constructed from
    // it.
    MidiInput input{system};
    Listener listener;
    int wakes = 0;
    InputFixture() {
        // Counts wakes; the tests expect one wake per batch of messages that wait together.
        input.setWake([this] { ++wakes; });
        // The lambda returns settings by value when called, so a change a test makes to settings
        // applies to messages injected afterwards.
        input.setSettingsReader([this] { return settings; });
        input.addListener(listener);
        EXPECT_EQ(input.deviceNames(), (std::vector<std::string>{"Keyboard A", "Keyboard B"}));
    }
    // Returns false when the device is not the open one, as the checks after open() and close()
    // show.
    bool inject(std::size_t device, const Bytes& bytes, std::uint32_t time = 0) {
        return system.inject(device, bytes, time);
    }
};

TEST(MidiInput, ANoteOnReachesTheListenerAsANoteEntry) {
    InputFixture f;
    f.settings.velocityAsVolume = true;
    ASSERT_EQ(f.input.open(1), platform::midi::result::Ok);
    EXPECT_EQ(f.system.openInputDevices(), (std::set<std::size_t>{1}));
    EXPECT_FALSE(f.inject(0, {0x90, 0x3C, 0x64})); // not the open device

    // Status 0x91 is channel 2. In the checks below the note is one above the key (0x3D for 0x3C,
    // 1 for 0), and the velocity becomes the second field of the volume cell.
    ASSERT_TRUE(f.inject(1, {0x91, 0x3C, 0x64}, 1234));
    ASSERT_TRUE(f.inject(1, {0x3C, 0x00}));       // running status, velocity 0: off
    // Three messages go in but only one note-off comes out, so key 127 is dropped from the note
    // lists while still reaching message().
    ASSERT_TRUE(f.inject(1, {0x81, 0x7F, 0x10})); // key 127 has no cell note
    EXPECT_EQ(f.wakes, 1) << "one wake for the messages waiting together";
    EXPECT_TRUE(f.listener.on.empty()) << "nothing reaches the listener before deliver()";

    // deliver() returns the number of messages it handed out, which here includes the dropped
    // key-127 note-off.
    EXPECT_EQ(f.input.deliver(), 3u);
    CommandCell volume{0x0C, 0x64, 0x00, 0};
    ASSERT_EQ(f.listener.on.size(), 1u);
    EXPECT_EQ(f.listener.on[0], (MidiNoteEntry{.note = 0x3D,
                                               .key = 0x3C,
                                               .channel = 2,
                                               .velocity = 0x64,
                                               .volume = volume,
                                               .timeMs = 1234}));
    ASSERT_EQ(f.listener.off.size(), 1u);
    EXPECT_EQ(f.listener.off[0].note, 0x3D);
    // Note-offs never carry a volume command, even with velocityAsVolume set.
    EXPECT_FALSE(f.listener.off[0].volume.has_value());
    EXPECT_EQ(f.listener.all.size(), 3u);

    // Without the option no volume command; the octave plays no part.
    f.settings.velocityAsVolume = false;
    f.inject(1, {0x90, 0x00, 0x01});
    // The queue was emptied by deliver(), so the next message wakes the main thread again.
    EXPECT_EQ(f.wakes, 2);
    f.input.deliver();
    ASSERT_EQ(f.listener.on.size(), 2u);
    EXPECT_EQ(f.listener.on[1].note, 1);
    EXPECT_FALSE(f.listener.on[1].volume.has_value());

    f.input.close();
    // After close() the system no longer accepts input for that device.
    EXPECT_FALSE(f.inject(1, {0x90, 0x3C, 0x64}));
    EXPECT_TRUE(f.system.openInputDevices().empty());
}

TEST(MidiInput, DumpsComeWholeAndTooManyWaitingAreDropped) {
    InputFixture f;
    ASSERT_EQ(f.input.open(0), platform::midi::result::Ok);
    f.inject(0, {0xF0, 0x43, 0x10});
    // The dump is split over two injections but reaches systemExclusive() as one whole message.
    f.inject(0, {0x4C, 0xF7});
    f.input.deliver();
    EXPECT_EQ(f.listener.sysex, (std::vector<Bytes>{{0xF0, 0x43, 0x10, 0x4C, 0xF7}}));

    // Nothing is delivered in between, so the queue fills: the five messages beyond kMaxWaiting
    // are counted as dropped.
    for (std::size_t i = 0; i < MidiInput::kMaxWaiting + 5; ++i)
        f.inject(0, {0xF8});
    EXPECT_EQ(f.input.dropped(), 5u);
    EXPECT_EQ(f.input.deliver(), MidiInput::kMaxWaiting);

    // A listener removed while the messages are handed out hears no more.
    struct Leaver final : MidiInputListener {
        MidiInput* input = nullptr;
        int heard = 0;
        void message(const MidiInputMessage&) override {
            ++heard;
            // The listener removes itself during delivery, so it hears only the first of the two
            // F8 bytes.
            input->removeListener(*this);
        }
    } leaver;
    leaver.input = &f.input;
    f.input.addListener(leaver);
    f.inject(0, {0xF8});
    f.inject(0, {0xF8});
    f.input.deliver();
    EXPECT_EQ(leaver.heard, 1);

    f.system.refuseOpenInput(1);
    // The failed open leaves no device open at all, not even device 0, which was open before.
    EXPECT_EQ(f.input.open(1), platform::midi::result::Allocated);
    EXPECT_FALSE(f.input.openDevice().has_value());
}

TEST(SysexCapture, DumpsBecomeANewMessageInOneStep) {
    const Bytes first = {0xF0, 0x43, 0x10, 0xF7};
    const Bytes second = {0xF0, 0x41, 0xF7};
    {
        // Auto-terminated: the first F7 ends it; later dumps are not taken.
        ModuleEditor editor;
        SysexCapture capture(editor);
        bool finished = false;
        capture.setFinished([&] { finished = true; });
        // true means the first F7 ends the capture.
        EXPECT_TRUE(capture.start(true));
        capture.systemExclusive(Bytes{0xF0, 0x43}, 0);
        EXPECT_TRUE(capture.capturing());
        // Only bytes up to F7 are kept: the stored message equals first, four bytes, without the
        // 0x99.
        capture.systemExclusive(Bytes{0x10, 0xF7, 0x99}, 0); // a piece ending in F7
        EXPECT_FALSE(capture.capturing());
        EXPECT_TRUE(finished);
        // The capture has finished, so this dump is ignored.
        capture.systemExclusive(second, 0);
        const Song& song = editor.liveModule().currentSong();
        ASSERT_EQ(song.midiMessages().count(), 1u); // the song had none
        EXPECT_EQ(song.midiMessages().get(0)->data(), first);
        EXPECT_EQ(song.midiMessages().get(0)->name(), "Capture 1");
        // The new message is added as one undo step, which undo removes and redo restores whole.
        EXPECT_EQ(editor.history().undoSteps(), 1u);
        editor.undo();
        EXPECT_EQ(song.midiMessages().count(), 0u);
        editor.redo();
        EXPECT_EQ(song.midiMessages().get(0)->data(), first); // with all its bytes
    }
    {
        // Not terminated: dumps are added one after the other, after the
        // song's messages, which stay as they were.
        ModuleEditor editor;
        Song& song = editor.liveModule().currentSong();
        auto old = std::make_unique<MidiMessage>();
        old->assign({0x01, 0x02});
        song.appendMidiMessage(std::move(old));
        SysexCapture capture(editor);
        capture.start(false);
        capture.systemExclusive(first, 0);
        capture.systemExclusive(second, 0);
        EXPECT_TRUE(capture.capturing());
        // With false, dumps are joined in arrival order until stop() adds them as one message.
        capture.stop();
        capture.systemExclusive(first, 0);
        Bytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        ASSERT_EQ(song.midiMessages().count(), 2u);
        EXPECT_EQ(song.midiMessages().get(0)->data(), (Bytes{0x01, 0x02}));
        EXPECT_EQ(song.midiMessages().get(1)->data(), both);
        // The new message becomes the song's current one.
        EXPECT_EQ(song.currentMidiMessage(), 1u);
        EXPECT_EQ(editor.history().undoSteps(), 1u);
        editor.undo();
        EXPECT_EQ(song.midiMessages().count(), 1u);
        // A capture that received nothing changes nothing.
        capture.start(false);
        capture.stop();
        EXPECT_EQ(song.midiMessages().count(), 1u);
        // An empty capture performs no edit, so the redo history survives.
        EXPECT_TRUE(editor.canRedo()); // nothing was performed
    }
    {
        // A full song takes no capture.
        ModuleEditor editor;
        // The song is filled to kMaxSongMessages, leaving no room for a capture.
        for (std::size_t i = 0; i < kMaxSongMessages; ++i)
            editor.liveModule().currentSong().appendMidiMessage(std::make_unique<MidiMessage>());
        SysexCapture capture(editor);
        EXPECT_FALSE(capture.start(true));
        EXPECT_FALSE(capture.capturing());
    }
}

TEST(MidiInputOptions, ThePortIsOpenWhileInputIsActive) {
    platform::midi::RecordingMidiSystem system;
    MidiInput input(system);
    Options table;
    // Catches the status texts the connection reports.
    test::SinkScope messages;
    table.set(optkey::MidiInputPort, 1);
    // From here on, every table.set() is applied to the input at once.
    MidiInputOptions connection(table, input);
    // A port is set, but input is not active, so no device is open.
    EXPECT_FALSE(input.openDevice().has_value());
    table.set(optkey::MidiInputActive, 1);
    EXPECT_EQ(input.openDevice(), 1u);
    table.set(optkey::MidiInputPort, 0);
    EXPECT_EQ(system.openInputDevices(), (std::set<std::size_t>{0}));
    table.set(optkey::MidiInputPort, 5); // no such port: closed, and said so
    EXPECT_TRUE(system.openInputDevices().empty());
    // The failed open is reported with this status text.
    EXPECT_EQ(messages.sink.statusTexts.back(), MidiInput::kOpenFailedText);
    table.set(optkey::MidiInputPort, 1);
    table.set(optkey::MidiInputActive, 0);
    // Turning input off closes the port.
    EXPECT_TRUE(system.openInputDevices().empty());
}

} // namespace
} // namespace sx
