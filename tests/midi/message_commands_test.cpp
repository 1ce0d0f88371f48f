/*
 * Tests the song-level MIDI message commands. These are loading a message file into a song, which
 * asks where it goes when the song already has messages, the proposed save name and the hex dump
 * layout. The patch name an instrument takes when its MIDI routing changes is tested too.
 * Questions go to a recording sink whose answer each case sets, so loadMessageIntoSong runs
 * without a dialog.
 */
#include "midi/messages/message_commands.h"
#include "midi/messages/message_file.h"
#include "midi/patch_names/instrument_patch_name.h"

#include "edit/module_editor.h"
#include "files/file_test_support.h"
#include "model/instrument.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// With two messages and the second one current, Yes puts the loaded message at 1, before the
// current one, No puts it at 2, after it, and Cancel adds nothing. The new message becomes
// current, and the load is one undo step.
TEST(MessageCommands, LoadAsksWhereTheMessageGoes) {
    test::ScratchFolder folder;
    const std::string path = folder.file("loaded.syx");
    test::writeWholeFile(path, {0xF0, 0x01, 0xF7});
    struct Case {
        MessageResult answer;
        bool added;
        std::size_t at;
    };
    for (const Case c : {Case{MessageResult::Yes, true, 1}, Case{MessageResult::No, true, 2},
                         Case{MessageResult::Cancel, false, 0}}) {
        ModuleEditor editor;
        Song& song = editor.liveModule().currentSong();
        song.appendMidiMessage(std::make_unique<MidiMessage>());
        song.appendMidiMessage(std::make_unique<MidiMessage>());
        song.setCurrentMidiMessage(1);
        // While the scope lives, its sink records each message shown, with its text and buttons,
        // and replies with 'answer'.
        test::SinkScope messages;
        messages.sink.answer = c.answer;
        EXPECT_EQ(loadMessageIntoSong(editor, path), c.added);
        ASSERT_EQ(messages.sink.shown.size(), 1u);
        EXPECT_EQ(messages.sink.shown[0].text, kInsertMessageQuestion);
        EXPECT_EQ(messages.sink.shown[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(song.midiMessages().count(), c.added ? 3u : 2u);
        if (!c.added) continue;
        EXPECT_EQ(song.midiMessages().get(c.at)->data(), (Bytes{0xF0, 0x01, 0xF7}));
        EXPECT_EQ(song.currentMidiMessage(), c.at);
        EXPECT_EQ(editor.undoName(), "Load MIDI Message");
    }
    // A song without messages asks nothing.
    ModuleEditor editor;
    test::SinkScope messages;
    EXPECT_TRUE(loadMessageIntoSong(editor, path));
    EXPECT_TRUE(messages.sink.shown.empty());
    EXPECT_EQ(editor.liveModule().currentSong().midiMessages().count(), 1u);
}

TEST(MessageCommands, SaveNameAndHexDump) {
    MidiMessage message;
    // A message without a name gets no proposed file name. A named one gets its name plus .sxmsg.
    EXPECT_EQ(proposedMessageFileName(message), "");
    message.setName("Reverb");
    EXPECT_EQ(proposedMessageFileName(message), "Reverb.sxmsg");

    struct Width {
        std::uint32_t characters, bytes;
    };
    // Each byte needs 3 cells after the 7 of the offset, so 13 cells fit 2 bytes and 55 fit 16.
    // Widths too narrow for one byte still give 1.
    for (const Width w : {Width{0, 1}, Width{10, 1}, Width{13, 2}, Width{55, 16}, Width{56, 16}})
        EXPECT_EQ(hexDumpBytesPerRow(w.characters), w.bytes) << w.characters;

    message.assign({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    // 11 bytes at 8 a row need 2 rows. The second row holds the remaining 3, and a row past the
    // end is empty text.
    EXPECT_EQ(hexDumpRows(message.length(), 8), 2u);
    EXPECT_EQ(hexDumpRow(message, 0, 8), "000000: F0 41 10 42 12 40 00 7F");
    EXPECT_EQ(hexDumpRow(message, 1, 8), "000008: 00 41 F7");
    EXPECT_EQ(hexDumpRow(message, 2, 8), "");
}

TEST(InstrumentPatchName, NamesTheInstrumentWhenItsRoutingChanges) {
    PatchNameSet names;
    names.banks.banks().resize(1);
    names.banks.banks()[0].patches.setName(3, "Electric Grand Piano");
    names.banks.banks()[0].patches.setName(4, std::string(60, 'x'));
    PatchDevice gm;
    gm.port = "Synth";
    gm.channels = 0xFFFF;
    gm.type = PatchNameType::GM;
    names.user.devices().push_back(gm);
    // The port index picks a name from this list: 1 is "Synth", where the device is, 0 names a
    // port without a device, and 2 is out of range.
    const std::vector<std::string> ports = {"Other", "Synth"};

    Instrument before;
    before.setMidiChannel(1);
    before.setMidiPort(1);
    Instrument after = before;
    after.setMidiPreset(3);
    EXPECT_EQ(instrumentPatchName(names, ports, 1, after), "Electric Grand Piano");
    EXPECT_EQ(instrumentPatchName(names, ports, 0, after), ""); // no device on that port
    EXPECT_EQ(instrumentPatchName(names, ports, 2, after), ""); // no such port
    // nameAfterRoutingChange gives a name only when the routing differs from before and a name
    // exists. Otherwise it gives nullopt, unlike the empty text instrumentPatchName returns.
    EXPECT_EQ(nameAfterRoutingChange(names, ports, 1, before, after), "Electric Grand Piano");
    EXPECT_EQ(nameAfterRoutingChange(names, ports, 1, after, after), std::nullopt);
    after.setMidiPreset(5); // no name for it
    EXPECT_EQ(nameAfterRoutingChange(names, ports, 1, before, after), std::nullopt);
    after.setMidiPreset(4); // cut to an instrument name's length
    // The 60-character patch name is cut to 40.
    EXPECT_EQ(nameAfterRoutingChange(names, ports, 1, before, after), std::string(40, 'x'));
    after.setMidiChannel(0); // not MIDI any more
    EXPECT_EQ(nameAfterRoutingChange(names, ports, 1, before, after), std::nullopt);
}

} // namespace
} // namespace sx
