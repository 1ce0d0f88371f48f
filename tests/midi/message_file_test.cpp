/*
 * Tests reading and writing MIDI message files. A file that starts with "MDU0" is read as a run of
 * chunks, each an id, a big-endian length and a payload: NAME gives the message name, DATA gives
 * its bytes, and anything else is taken as raw bytes. FileBytes builds the expected file contents,
 * nameBytes pads a name to the fixed NAME field, and readBytes parses bytes from memory through
 * ModuleFile. A table test covers the loader's edge cases, a round-trip test compares saved files
 * with FileBytes output, and a last test checks the size cap on raw files.
 */
#include "midi/messages/message_file.h"

#include "app/errors.h"
#include "files/file_test_support.h"
#include "files/module_file.h"
#include "model/midi_message.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// File content piece by piece: texts, big-endian u32s and bytes.
struct FileBytes {
    // Holds the content in the order it was appended; each builder returns *this so that calls
    // chain.
    Bytes bytes;
    FileBytes& text(std::string_view t) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
    FileBytes& u32(std::uint32_t v) {
        // Writes the most significant byte first (shifts 24, 16, 8, 0), so 9 becomes 00 00 00 09,
        // the big-endian length the loader reads.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        return *this;
    }
    FileBytes& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // One chunk is its four-character id, the payload length and the payload; chunk("DATA",
    // kSysex) appends 4 + 4 + 9 = 17 bytes.
    FileBytes& chunk(std::string_view id, const Bytes& data) {
        return text(id).u32(static_cast<std::uint32_t>(data.size())).raw(data);
    }
};

std::unique_ptr<MidiMessage> readBytes(const Bytes& bytes) {
    ModuleFile file;
    // The error in the last test quotes this name.
    file.openMemory("message.sxmsg", bytes);
    return readMessageFile(file);
}

// Precondition: name.size() <= size. The field is zero-filled and the name is copied to its start,
// so a 20-character name fills the default field with no terminating zero, which one case relies
// on.
Bytes nameBytes(std::string_view name, std::size_t size = 20) {
    Bytes out(size, 0);
    std::copy(name.begin(), name.end(), out.begin());
    return out;
}

// Nine bytes from F0 to F7, used as the message payload throughout.
const Bytes kSysex = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

TEST(MessageFile, LoaderRules) {
    struct Case {
        const char* what;
        Bytes file;
        std::string name;
        Bytes data;
    };
    // One byte more than a DATA chunk may hold, used to check that such a chunk is passed over.
    const Bytes big(kMaxMessageFileData + 1, 0x55);
    const Case cases[] = {
        {"named",
         FileBytes().text("MDU0").chunk("NAME", nameBytes("XG Reset")).chunk("DATA", kSysex).bytes,
         "XG Reset", kSysex},
        {"no magic: raw, whatever the name says", kSysex, "", kSysex},
        {"the magic alone is raw", FileBytes().text("MDU0").bytes, "",
         FileBytes().text("MDU0").bytes},
        {"an empty file", {}, "", {}},
        {"a name of 20 characters has no terminating zero",
         FileBytes().text("MDU0").chunk("NAME", nameBytes("ABCDEFGHIJKLMNOPQRST")).bytes,
         "ABCDEFGHIJKLMNOPQRST",
         {}},
        {"a NAME chunk over 20 bytes is skipped",
         FileBytes().text("MDU0").chunk("NAME", nameBytes("Long", 21)).chunk("DATA", kSysex).bytes,
         "", kSysex},
        {"unknown chunks are skipped",
         FileBytes().text("MDU0").chunk("ANNO", {1, 2, 3}).chunk("DATA", kSysex).bytes, "", kSysex},
        {"an empty DATA chunk is passed over, not taken for a header",
         FileBytes().text("MDU0").chunk("DATA", {}).chunk("NAME", nameBytes("After")).bytes,
         "After",
         {}},
        {"so is one over 1 MiB",
         FileBytes().text("MDU0").chunk("DATA", big).chunk("NAME", nameBytes("After big")).bytes,
         "After big",
         {}},
        {"a chunk that does not fit makes the whole file raw (the name read stays)",
         FileBytes()
             .text("MDU0")
             .chunk("NAME", nameBytes("N"))
             .text("DATA")
             .u32(100)
             .raw({1, 2})
             .bytes,
         "N",
         FileBytes()
             .text("MDU0")
             .chunk("NAME", nameBytes("N"))
             .text("DATA")
             .u32(100)
             .raw({1, 2})
             .bytes},
        {"a tail shorter than a chunk header is left alone",
         FileBytes().text("MDU0").chunk("DATA", kSysex).raw({1, 2, 3}).bytes, "", kSysex},
    };
    // Each case reads its file and checks both name and bytes; the case text is added to any
    // failure message.
    for (const Case& c : cases) {
        const auto message = readBytes(c.file);
        EXPECT_EQ(message->name(), c.name) << c.what;
        EXPECT_EQ(message->data(), c.data) << c.what;
    }
}

TEST(MessageFile, SavedLayoutAndRoundTrips) {
    test::ScratchFolder folder;
    MidiMessage named;
    named.setName("GM On");
    named.assign(kSysex);
    // false writes the chunked layout; the raw save below passes true and writes the data bytes
    // alone.
    saveMessageFile(named, folder.file("named.sxmsg"), false);
    EXPECT_EQ(
        test::readWholeFile(folder.file("named.sxmsg")),
        FileBytes().text("MDU0").chunk("NAME", nameBytes("GM On")).chunk("DATA", kSysex).bytes);
    const auto back = loadMessageFile(folder.file("named.sxmsg"));
    // The comparison covers both the name and the data, so the name must survive the round trip.
    EXPECT_EQ(*back, named);

    // No name, no NAME chunk.
    MidiMessage unnamed;
    unnamed.assign(kSysex);
    saveMessageFile(unnamed, folder.file("unnamed.sxmsg"), false);
    EXPECT_EQ(test::readWholeFile(folder.file("unnamed.sxmsg")),
              FileBytes().text("MDU0").chunk("DATA", kSysex).bytes);
    EXPECT_EQ(*loadMessageFile(folder.file("unnamed.sxmsg")), unnamed);

    // Raw: the bytes alone; loading gives them back without the name.
    saveMessageFile(named, folder.file("raw.syx"), true);
    EXPECT_EQ(test::readWholeFile(folder.file("raw.syx")), kSysex);
    const auto raw = loadMessageFile(folder.file("raw.syx"));
    // A raw file has no NAME chunk, so the name comes back empty even though named was saved with
    // one.
    EXPECT_EQ(raw->name(), "");
    EXPECT_EQ(raw->data(), kSysex);
}

TEST(MessageFile, RefusesARawFileTooLargeForAMessage) {
    Bytes big(kMaxMessageFileData + 1, 0xF0);
    // readBytes must throw for a raw file one byte over the limit; reaching FAIL means it did not.
    try {
        (void)readBytes(big);
        FAIL();
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "\"message.sxmsg\" is too large for a MIDI message.");
    }
    // With exactly kMaxMessageFileData bytes the file loads, so the limit is inclusive.
    big.pop_back();
    EXPECT_EQ(readBytes(big)->length(), kMaxMessageFileData);
}

} // namespace
} // namespace sx
