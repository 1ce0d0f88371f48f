/*
 * Tests the edit operations built for stored MIDI messages, and the sending of one through the
 * MIDI output. Each make function reads the module and a MessageRef of song and message index. It
 * returns an edit for ModuleEditor::perform, or null when there is nothing to do or no such
 * message. The editor then undoes and redoes it, merges typed digits into one step and tracks the
 * modified flag. One test checks that an edit waits while another thread holds the message with
 * acquire(). MessageSend runs the output on a simulated clock and a recording MIDI system, so the
 * bytes sent can be read back.
 */
#include "midi/messages/message_edits.h"
#include "midi/messages/message_send.h"

#include "edit/module_editor.h"
#include "midi/output/midi_output.h"
#include "model/change_notifier.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "platform/audio/simulated_audio.h"
#include "platform/midi/recording_midi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two messages in the current song, with ref aimed at the second, {song 0, message 1}, so each
// test can also check that the first one is left alone.
struct EditFixture {
    ModuleEditor editor;
    MessageRef ref{0, 1};
    EditFixture() {
        Song& song = editor.liveModule().currentSong();
        for (const Bytes& bytes : {Bytes{0xF0, 0x7E, 0xF7}, Bytes{0xF0, 0x41, 0x10, 0x42, 0xF7}}) {
            auto message = std::make_unique<MidiMessage>();
            message->assign(bytes);
            song.appendMidiMessage(std::move(message));
        }
    }
    // Looks the message up anew, so it follows undo and redo.
    const Bytes& bytes() { return findMessage(editor.liveModule(), ref)->data(); }
};

// For each kind of edit a fresh fixture performs it and checks the bytes and the undo name. Undo
// must then restore the original and clear modified, and redo must bring the change back.
TEST(MessageEdits, EachEditUndoesAndRedoes) {
    const Bytes original = {0xF0, 0x41, 0x10, 0x42, 0xF7};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<EditOperation>(const Module&, MessageRef)> make;
        Bytes after;
    };
    const Bytes two = {0x7F, 0x00};
    // Overwrite at 4 writes only the first of the two bytes because the message ends there: it is
    // cut, not grown. Insert at 5, the length, appends. Delete takes a start and a count, so (1,
    // 3) removes the middle three bytes.
    const Case cases[] = {
        {"Overwrite Bytes",
         [&](const Module& m, MessageRef r) { return makeMessageOverwrite(m, r, 3, two); },
         {0xF0, 0x41, 0x10, 0x7F, 0x00}},
        {"Overwrite Bytes", // cut at the end
         [&](const Module& m, MessageRef r) { return makeMessageOverwrite(m, r, 4, two); },
         {0xF0, 0x41, 0x10, 0x42, 0x7F}},
        {"Insert Bytes",
         [&](const Module& m, MessageRef r) { return makeMessageInsert(m, r, 1, two); },
         {0xF0, 0x7F, 0x00, 0x41, 0x10, 0x42, 0xF7}},
        {"Insert Bytes", // at the end: appended
         [&](const Module& m, MessageRef r) { return makeMessageInsert(m, r, 5, two); },
         {0xF0, 0x41, 0x10, 0x42, 0xF7, 0x7F, 0x00}},
        {"Delete Bytes",
         [](const Module& m, MessageRef r) { return makeMessageDelete(m, r, 1, 3); },
         {0xF0, 0xF7}},
        {"Capture MIDI Message",
         [](const Module& m, MessageRef r) {
             return makeMessageReplace(m, r, {0xF0, 0x01, 0xF7}, "Capture MIDI Message");
         },
         {0xF0, 0x01, 0xF7}},
    };
    for (const Case& c : cases) {
        EditFixture f;
        f.editor.perform(c.make(f.editor.liveModule(), f.ref));
        EXPECT_EQ(f.bytes(), c.after) << c.name;
        EXPECT_EQ(f.editor.undoName(), c.name);
        EXPECT_TRUE(f.editor.modified());
        ASSERT_TRUE(f.editor.undo());
        EXPECT_EQ(f.bytes(), original) << c.name;
        EXPECT_FALSE(f.editor.modified());
        ASSERT_TRUE(f.editor.redo());
        EXPECT_EQ(f.bytes(), c.after) << c.name;
        // The other message is untouched.
        EXPECT_EQ(findMessage(f.editor.liveModule(), {0, 0})->data(), (Bytes{0xF0, 0x7E, 0xF7}));
    }
}

// Overwrite at 5, the length, is refused while insert at 5 appends, so insert is refused only from
// 6 on. A delete of (3, 3) would end at 6 of 5 bytes.
TEST(MessageEdits, NothingToDoGivesNoEdit) {
    EditFixture f;
    const Module& m = f.editor.liveModule();
    const Bytes one = {0x00};
    EXPECT_EQ(makeMessageOverwrite(m, f.ref, 5, one), nullptr);         // past the end
    EXPECT_EQ(makeMessageOverwrite(m, f.ref, 0, Bytes{0xF0}), nullptr); // the same byte
    EXPECT_EQ(makeMessageInsert(m, f.ref, 6, one), nullptr);            // past the end
    EXPECT_EQ(makeMessageInsert(m, f.ref, 0, {}), nullptr);
    EXPECT_EQ(makeMessageDelete(m, f.ref, 3, 3), nullptr); // passes the end
    EXPECT_EQ(makeMessageDelete(m, f.ref, 0, 5), nullptr); // every byte
    EXPECT_EQ(makeMessageDelete(m, f.ref, 0, 0), nullptr);
    EXPECT_EQ(makeMessageDelete(m, {0, 0xFFFFFFFF}, 0, 1), nullptr); // no such message
    EXPECT_EQ(makeMessageOverwrite(m, {7, 0}, 0, one), nullptr);     // no such song
    EXPECT_EQ(makeMessageReplace(m, f.ref, f.bytes(), "Same"), nullptr);
    EXPECT_EQ(makeMessageInsertion(m, 7, 0, std::make_unique<MidiMessage>(), "No song"), nullptr);
}

TEST(MessageEdits, DigitsTypedInARowAreOneStep) {
    EditFixture f;
    const auto type = [&](std::uint32_t at, std::uint8_t value, std::string key) {
        const Bytes byte = {value};
        f.editor.perform(
            makeMessageOverwrite(f.editor.liveModule(), f.ref, at, byte, std::move(key)));
    };
    // Two digits into byte 1, then on to byte 2 and back to byte 1.
    type(1, 0x01, "typing");
    type(1, 0x12, "typing");
    type(2, 0x34, "typing");
    type(1, 0x56, "typing");
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x56, 0x34, 0x42, 0xF7}));
    EXPECT_EQ(f.editor.history().undoSteps(), 1u);
    // A gap, or another key, starts a new step.
    type(4, 0x00, "typing");
    type(3, 0x00, "elsewhere");
    EXPECT_EQ(f.editor.history().undoSteps(), 3u);
    f.editor.undo();
    f.editor.undo();
    // Two undos take back byte 3's 0x00 and byte 4's 0x00, leaving the merged run in place.
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x56, 0x34, 0x42, 0xF7}));
    f.editor.undo();
    // The third undo takes back the whole run at once, byte 2 included.
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x41, 0x10, 0x42, 0xF7}));
}

// A thread holds the message's guard for 50 ms. The insert performed meanwhile must wait for the
// release, so 'released' is already true when perform returns.
TEST(MessageEdits, BytesChangeOnlyWhileTheMidiOutputDoesNotHoldTheMessage) {
    EditFixture f;
    MidiMessage& message = *findMessage(f.editor.liveModule(), f.ref);
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread sender([&] {
        message.acquire(); // as the output does while it copies the bytes
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
        message.release();
    });
    // Spins until the guard is taken, so the edit surely starts while it is held.
    while (!held)
        std::this_thread::yield();
    const Bytes bytes = {0x00, 0x00};
    f.editor.perform(makeMessageInsert(f.editor.liveModule(), f.ref, 0, bytes));
    EXPECT_TRUE(released) << "the edit changed the bytes while the guard was held";
    sender.join();
    // The two inserted bytes are there after the wait: 5 + 2 = 7.
    EXPECT_EQ(f.bytes().size(), 7u);
}

TEST(MessageEdits, InsertedMessageBecomesCurrentUntilUndone) {
    struct Observer final : ChangeObserver {
        int messages = 0;
        // Registered through setChangeObserver for its lifetime, and unregistered on destruction,
        // so no dangling observer outlives the test.
        Observer() { setChangeObserver(this); }
        ~Observer() override { setChangeObserver(nullptr); }
        void changed(const ChangeEvent& change) override {
            // Counts only events about the message list, one per event.
            messages += change.what == ModelChange::MidiMessages;
        }
    } observer;
    EditFixture f;
    Song& song = f.editor.liveModule().currentSong();
    song.setCurrentMidiMessage(1);
    auto loaded = std::make_unique<MidiMessage>();
    loaded->setName("Loaded");
    f.editor.perform(
        makeMessageInsertion(f.editor.liveModule(), 0, 1, std::move(loaded), "Load MIDI Message"));
    EXPECT_GE(observer.messages, 1);
    ASSERT_EQ(song.midiMessages().count(), 3u);
    EXPECT_EQ(song.midiMessages().get(1)->name(), "Loaded");
    // Inserting at 1 while message 1 is current makes the new message current at 1. After undo the
    // list is back to two, with the old second message and its 5 bytes at 1.
    EXPECT_EQ(song.currentMidiMessage(), 1u);
    f.editor.undo();
    ASSERT_EQ(song.midiMessages().count(), 2u);
    EXPECT_EQ(song.midiMessages().get(1)->data().size(), 5u);
    f.editor.redo();
    EXPECT_EQ(song.midiMessages().get(1)->name(), "Loaded");

    // Past the end: appended.
    f.editor.perform(makeMessageInsertion(f.editor.liveModule(), 0, 99,
                                          std::make_unique<MidiMessage>(), "Load MIDI Message"));
    // Position 99 is past the 3 messages, so the new one goes to 3, the end, and becomes current.
    EXPECT_EQ(song.midiMessages().count(), 4u);
    EXPECT_EQ(song.currentMidiMessage(), 3u);
}

TEST(MessageEdits, RenameAndRemovalUndo) {
    EditFixture f;
    Song& song = f.editor.liveModule().currentSong();
    const Module& m = f.editor.module();
    f.editor.perform(makeMessageRename(m, f.ref, "A name longer than twenty"));
    // Names are cut to 20 characters.
    EXPECT_EQ(song.midiMessages().get(1)->name(), "A name longer than t");
    EXPECT_EQ(f.editor.undoName(), "Rename MIDI Message");
    // The 26-character name cuts to the same 20 as the current name, so there is nothing to
    // change.
    EXPECT_EQ(makeMessageRename(m, f.ref, "A name longer than twenty!"), nullptr); // the same
    f.editor.undo();
    EXPECT_EQ(song.midiMessages().get(1)->name(), "");

    song.setCurrentMidiMessage(1);
    f.editor.perform(makeMessageRemoval(m, {0, 0}));
    ASSERT_EQ(song.midiMessages().count(), 1u);
    EXPECT_EQ(song.midiMessages().get(0)->data().size(), 5u);
    // Removing message 0 while 1 is current moves the current index to 0, which keeps it on the
    // same message. Undo restores both the list and the index.
    EXPECT_EQ(song.currentMidiMessage(), 0u);
    f.editor.undo();
    ASSERT_EQ(song.midiMessages().count(), 2u);
    EXPECT_EQ(song.midiMessages().get(0)->data(), (Bytes{0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(song.currentMidiMessage(), 1u);
    // Index 2 is past the two messages left after undo.
    EXPECT_EQ(makeMessageRemoval(m, {0, 2}), nullptr);
}

TEST(MessageEdits, ASongHoldsAtMost256Messages) {
    ModuleEditor editor;
    Song& song = editor.liveModule().currentSong();
    for (std::size_t i = 0; i < kMaxSongMessages; ++i)
        song.appendMidiMessage(std::make_unique<MidiMessage>());
    // A full song, kMaxSongMessages messages, refuses insertion with null, and one removal frees
    // room again.
    EXPECT_FALSE(songHasRoomForMessage(editor.module(), 0));
    EXPECT_EQ(makeMessageInsertion(editor.module(), 0, 0, std::make_unique<MidiMessage>(), "Full"),
              nullptr);
    editor.perform(makeMessageRemoval(editor.module(), {0, 0}));
    EXPECT_TRUE(songHasRoomForMessage(editor.module(), 0));
}

TEST(MessageSend, AStoredMessageGoesOutByteForByte) {
    platform::audio::SimulatedAudioSystem clock;
    platform::midi::RecordingMidiSystem system{{"A", "B"}};
    // The output runs on a simulated audio clock and writes into a recording MIDI system with two
    // ports, "A" and "B".
    MidiOutput output(system, clock);
    output.setSettingsReader([] { return MidiOutputSettings{}; });
    MidiMessage message;
    message.assign({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});

    // MIDI off: the port stays closed and nothing goes out.
    EXPECT_EQ(sendStoredMessage(output, 1, message), MessageSendResult::PortClosed);
    // MIDI on: the editor's port opens for it, although no instrument uses it.
    output.setMidiActive(true, nullptr);
    EXPECT_EQ(sendStoredMessage(output, 1, message), MessageSendResult::Sent);
    // Port 2 lies beyond the two recorded ports and is reported as closed.
    EXPECT_EQ(sendStoredMessage(output, 2, message), MessageSendResult::PortClosed);
    // Waits until the output has handled what was queued before the recorded messages are read.
    ASSERT_TRUE(output.waitUntilIdle());
    const auto sent = system.messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, 1u);
    // The whole message goes out as one long message.
    EXPECT_TRUE(sent[0].isLong);
    EXPECT_EQ(sent[0].bytes, message.data());

    MidiMessage empty;
    // A message without bytes sends nothing and gives Empty.
    EXPECT_EQ(sendStoredMessage(output, 1, empty), MessageSendResult::Empty);
}

} // namespace
} // namespace sx
