// The reader of our own module format, "QXD0".."QXD3": songs, their
// sequences, blocks and expansion tables, then the embedded instruments, the
// instrument-pool look-up and the conversions older files need.

#include "app/message_sink.h"
#include "app/text.h"
#include "files/envelope_chunk.h"
#include "files/instrument_pool_lookup.h"
#include "files/module_conversions.h"
#include "files/module_format.h"
#include "files/module_loader.h"
#include "files/module_reader_context.h"
#include "files/note_rates.h"
#include "files/plugin_chunk.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace sx {

// Seeks to `offset`, checks that min(length, limit) bytes exist and reads exactly that many, then
// cuts the text at the first zero byte. For example, length 5000 with limit 4096 reads 4096 bytes.
// A zero length reads nothing and yields an empty string.
std::string ReadContext::textAt(std::uint32_t offset, std::uint32_t length,
                                std::size_t limit) const {
    seekInside(offset);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, limit));
    need(n);
    std::vector<std::uint8_t> bytes(n);
    if (n > 0) file.readExact(bytes);
    return textOfField(bytes);
}

// The text ends at the first zero byte, or at the end of the span if it has none. The bytes before
// that point are converted from code page 1252.
std::string ReadContext::textOfField(std::span<const std::uint8_t> bytes) {
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return textFromCodePage1252(bytes.first(static_cast<std::size_t>(zero - bytes.begin())));
}

namespace {

using namespace srx;

// What the first song decides for the whole module.
struct ModuleFacts {
    // Each of these is overwritten from the first song's header and tail before readAll uses it.
    std::uint8_t flags = 0;
    std::uint8_t flags2 = kFlags2NewRange;
    // Zero means the file embeds no instruments, which makes readAll look them up in the pool
    // instead.
    std::uint32_t instrumentTable = 0;
    std::uint8_t instrumentCount = 0;
    std::uint8_t furtherSongs = 0;
};

// A tag list's values by tag. Unknown tags with bit 30 stop loading, with
// bit 29 warn.
std::map<std::uint32_t, std::uint32_t> readTagList(ReadContext& c,
                                                   std::initializer_list<std::uint32_t> known) {
    std::map<std::uint32_t, std::uint32_t> values;
    for (;;) {
        // The list is 32-bit tag and value pairs ended by a zero tag. A repeated known tag keeps
        // its last value.
        const std::uint32_t tag = c.file.readU32();
        if (tag == 0) break;
        c.charge(ReadContext::kStepCost);
        // The value is read even for an unknown tag, so the next pair stays aligned.
        const std::uint32_t value = c.file.readU32();
        if (std::find(known.begin(), known.end(), tag) != known.end()) {
            values[tag] = value;
            continue;
        }
        // An unknown tag with neither bit 30 nor bit 29 is skipped silently.
        if (tag & kTagRequired) throw SX_Error_Misc(kNeedsNewerVersion);
        if (tag & kTagWarn) c.warnings.add(kWarnUnknownInformation);
    }
    return values;
}

// Returning nullopt keeps an absent tag apart from a tag stored with the value 0.
std::optional<std::uint32_t> tagValue(const std::map<std::uint32_t, std::uint32_t>& tags,
                                      std::uint32_t tag) {
    const auto found = tags.find(tag);
    if (found == tags.end()) return std::nullopt;
    return found->second;
}

// Reads every song of one file in header-chain order into the module. It keeps the facts of the
// first song and the track count of the song being read between its helper calls.
class SongReader {
public:
    SongReader(ReadContext& context, Module& module, const LoadOptions& options)
        : c_(context), module_(module), options_(options) {}

    // Headers are chained, so each song's expansion record gives the offset of the next header.
    // The instruments, the pool look-up and the conversions run once, after all songs, and follow
    // the first song's flags.
    void readAll() {
        showStatus("Loading module...");
        std::uint64_t headerOffset = 0;
        for (int index = 0;; ++index) {
            c_.seekInside(headerOffset);
            const std::uint32_t next = readSong(index);
            // The first header's further-songs count caps the chain. With a count of 2 and nonzero
            // links, songs 0, 1 and 2 are read; a zero link stops the chain earlier.
            if (index >= facts_.furtherSongs || next == 0) break;
            headerOffset = next;
        }
        readInstruments();
        lookUpPoolInstruments();
        if ((facts_.flags2 & kFlags2NewRange) == 0) convertThreeOctaves(module_, c_.version == '0');
        if ((facts_.flags & kFlagEightChannels) != 0) convertEightChannels(module_);
        // readSong leaves the last appended song current, so the first song is selected again
        // here.
        module_.setCurrentSong(0);
        module_.selectInstrument(0);
    }

private:
    // Reads one song; returns the next song's header offset (0 for none).
    std::uint32_t readSong(int index) {
        const FieldRecord header = c_.file.readRecord(kModuleHeader);
        // This is reset for every song because readTrackInfo reads one list per counted track.
        // Old-format songs never set it, so their track info reads nothing.
        trackCount_ = 0;
        if (index == 0) {
            facts_.instrumentTable = header.u32(header::InstrumentTable);
            facts_.furtherSongs = header.u8(header::FurtherSongs);
        }
        c_.charge(ReadContext::kSongCost);
        Song& song = module_.appendSong(std::make_unique<Song>(Song::Empty{}));
        // The appended song stays current while the rest of its data is read.
        module_.setCurrentSong(module_.songCount() - 1);

        const std::uint32_t songOffset = header.u32(header::SongOffset);
        c_.seekInside(songOffset);
        // Instrument records belong to the first song; later songs repeat
        // them, and applying those would undo the first song's extensions.
        if (index == 0) {
            readInstrumentEntries();
        } else {
            // need() checks that the skipped 63 × 8 = 504 bytes exist, so a truncated later song
            // fails here. This is also why the song fields start at 504.
            c_.need(kSlotsInFile * kInstrumentEntrySize);
            c_.file.seekRelative(kSlotsInFile * kInstrumentEntrySize);
        }

        const bool modern = c_.version >= '2';
        std::optional<FieldRecord> fields;
        std::uint16_t blockCount = 0;
        std::vector<std::uint8_t> oldSequence;
        if (modern) {
            fields = c_.file.readRecord(kSongFields);
            // 504 + 37 bytes of song fields + 223 skipped bytes = 764, where the tail starts.
            c_.file.seekRelative(kSongGapSize);
            blockCount = fields->u16(songf::Blocks);
        } else {
            // Old songs store a block count, an entry count and then a fixed 256 entry bytes. All
            // 256 bytes are read, but only the first min(entries, 256) are kept.
            blockCount = c_.file.readU16();
            const std::uint16_t entries = c_.file.readU16();
            std::array<std::uint8_t, 256> numbers{};
            c_.file.readExact(numbers);
            oldSequence.assign(numbers.begin(), numbers.begin() + std::min<int>(entries, 256));
        }
        const FieldRecord tail = c_.file.readRecord(kSongTail);
        const std::uint8_t flags = tail.u8(tail::Flags);
        const std::uint8_t flags2 = tail.u8(tail::Flags2);
        if (index == 0) {
            facts_.flags = flags;
            facts_.flags2 = flags2;
            facts_.instrumentCount = tail.u8(tail::InstrumentCount);
        }

        song.setTempo(tail.u16(tail::Tempo));
        song.setTicksPerLine(tail.u8(tail::Ticks));
        // The low five bits hold lines per beat minus one. For example, flags2 0x23 gives 4 lines
        // per beat with BPM mode on.
        song.setLinesPerBeat((flags2 & kFlags2LinesPerBeat) + 1);
        song.setBpmMode((flags2 & kFlags2Bpm) != 0);
        song.setPlayTranspose(tail.s8(tail::Transpose));
        song.setMasterVolume(tail.u8(tail::MasterVolume));
        // songFlags collects the tail's no-slides bit and, for modern songs, the flags3 bits from
        // readSongFields. It is applied once, at setFlags below.
        std::uint8_t songFlags = (flags & kFlagNoSlides) ? songflag::NoSlidesOnFirstTick : 0;
        if (modern) {
            readSongFields(song, *fields, songFlags);
        } else {
            // Old songs get four channels, 16 track volumes from the tail, a single section 0 and
            // one playing sequence built from the block numbers.
            song.setChannels(4);
            for (int track = 0; track < 16; ++track)
                song.setTrackVolume(track,
                                    tail.u8(tail::TrackVolume0 + static_cast<std::size_t>(track)));
            song.setSections({0});
            std::vector<SequenceEntry> entries;
            for (std::uint8_t number : oldSequence)
                entries.push_back(SequenceEntry::block(number));
            song.appendPlayingSequence(std::make_unique<PlayingSequence>(std::move(entries)));
        }
        song.setFlags(songFlags);

        readBlocks(song, header.u32(header::BlockTable), blockCount,
                   (flags & kFlagHexVolumes) != 0);
        // The defaults are filled in after the blocks are read and before the expansion record.
        completeSong(song);

        const std::uint32_t expansionOffset = header.u32(header::Expansion);
        // Without an expansion record there is no link to a next header, so the chain ends with
        // this song.
        if (expansionOffset == 0) return 0;
        return readExpansion(song, expansionOffset, flags);
    }

    // Every song keeps at least one block, playing sequence and section
    // entry, which the editor and the player rely on; a file without them
    // gets the defaults of a new song.
    static void completeSong(Song& song) {
        // A song with no blocks gets a new Block(64, 4, 1), and one with no sequences gets a
        // sequence playing block 0.
        if (song.blockCount() == 0) song.appendBlock(std::make_unique<Block>(64, 4, 1));
        if (song.playingSequenceCount() == 0)
            song.appendPlayingSequence(
                std::make_unique<PlayingSequence>(std::vector{SequenceEntry::block(0)}));
        if (song.sections().empty()) song.setSections({0});
    }

    void readInstrumentEntries() {
        for (int slot = 0; slot < kSlotsInFile; ++slot) {
            const FieldRecord entry = c_.file.readRecord(kInstrumentEntry);
            Instrument& instrument = module_.instrument(slot);
            // Loop start and length are stored in 16-bit units of two, so a stored 100 becomes
            // 200. The volume byte is doubled too, so 32 becomes 64.
            instrument.setLoopStartRaw(std::uint32_t{entry.u16(0)} * 2);
            instrument.setLoopLengthRaw(std::uint32_t{entry.u16(1)} * 2);
            instrument.setMidiChannel(entry.u8(2));
            instrument.setMidiPreset(entry.u8(3));
            instrument.setVolume(std::int64_t{entry.u8(4)} * 2);
            instrument.setTranspose(entry.s8(5));
            // Until an extension entry says otherwise, the loop is on when
            // it is longer than 2 frames.
            instrument.setFlag(instflag::Loop, instrument.loopLength() > 2);
        }
    }

    void readSongFields(Song& song, const FieldRecord& f, std::uint8_t& songFlags) {
        const std::uint16_t volumeAdjust = f.u16(songf::VolumeAdjust);
        // A zero adjust means 100 and zero channels means 4. Echo type 1 is normal, 2 is cross and
        // any other value is none. A depth outside 1..6, a zero rate or a separation outside -4..4
        // leaves the group's current value unchanged.
        song.setVolumeAdjust(volumeAdjust == 0 ? 100 : volumeAdjust);
        const std::uint16_t channels = f.u16(songf::Channels);
        song.setChannels(channels == 0 ? 4 : channels);
        EffectGroup& group = *song.effectGroups().get(0);
        const std::uint8_t echoType = f.u8(songf::EchoType);
        group.setEchoType(echoType == 1   ? EchoType::Normal
                          : echoType == 2 ? EchoType::Cross
                                          : EchoType::None);
        const std::uint8_t depth = f.u8(songf::EchoDepth);
        if (depth >= 1 && depth <= 6) group.setEchoDepth(depth);
        if (const std::uint16_t rate = f.u16(songf::EchoLength); rate != 0) group.setEchoRate(rate);
        const std::int8_t separation = f.s8(songf::Separation);
        if (separation >= -4 && separation <= 4) group.setStereoSeparation(separation);
        const std::uint32_t flags3 = f.u32(songf::Flags3);
        if (flags3 & kFlags3Stereo) songFlags |= songflag::Stereo;
        if (flags3 & kFlags3FreePanning) songFlags |= songflag::FreePanning;
        if (flags3 & kFlags3Gm) songFlags |= songflag::GmCompatible;
        if (flags3 & kFlags3LinearSlides) songFlags |= songflag::LinearSlides;
        if (flags3 & kFlags3SoftClipping) songFlags |= songflag::SoftClipping;

        // The track count is capped at Song::kTracks and kept for readTrackInfo. The volume and
        // pan tables hold one byte per counted track.
        trackCount_ = std::min<int>(f.u16(songf::Tracks), Song::kTracks);
        if (const std::uint32_t at = f.u32(songf::TrackVolumes); at != 0 && trackCount_ > 0) {
            c_.seekInside(at);
            for (int track = 0; track < trackCount_; ++track)
                song.setTrackVolume(track, c_.file.readU8());
        }
        if (const std::uint32_t at = f.u32(songf::TrackPans); at != 0 && trackCount_ > 0) {
            c_.seekInside(at);
            for (int track = 0; track < trackCount_; ++track)
                song.setTrackPan(track, c_.file.readS8());
        }

        SectionSequence sections;
        if (const std::uint16_t count = f.u16(songf::Sections); count > 0) {
            c_.seekInside(f.u32(songf::SectionTable));
            // The byte check runs before reserve(), so a count that the file cannot hold fails
            // before any memory is set aside.
            c_.need(std::uint64_t{count} * 2);
            c_.charge(std::uint64_t{count} * sizeof(std::uint32_t));
            sections.reserve(count);
            for (std::uint16_t i = 0; i < count; ++i)
                sections.push_back(c_.file.readU16());
        }
        song.setSections(std::move(sections));

        const std::uint16_t sequenceCount = f.u16(songf::Sequences);
        if (sequenceCount > 0) {
            c_.seekInside(f.u32(songf::SequenceTable));
            // All sequence offsets are read into a vector first, because readPlayingSequence seeks
            // away from the table.
            const std::vector<std::uint32_t> offsets = c_.file.readU32Array(sequenceCount);
            for (std::uint32_t offset : offsets)
                song.appendPlayingSequence(readPlayingSequence(offset));
        }
    }

    // A record holds a 32-byte name, the offset of a command table, an unused 32-bit field, a
    // count, and then one 16-bit value per entry. Values of 0x8000 and above are dropped. Command
    // records are index, command, extra-byte count and the extra bytes, and an index of 0xFFFF
    // ends the table.
    std::unique_ptr<PlayingSequence> readPlayingSequence(std::uint32_t offset) {
        c_.seekInside(offset);
        std::array<std::uint8_t, kPlaySeqNameSize> name{};
        c_.file.readExact(name);
        // Forcing the last byte to zero keeps names to at most 31 bytes.
        name.back() = 0;
        const std::uint32_t commandTable = c_.file.readU32();
        c_.file.readU32();
        const std::uint16_t count = c_.file.readU16();
        c_.need(std::uint64_t{count} * 2);
        c_.charge(ReadContext::kObjectCost + std::uint64_t{count} * sizeof(SequenceEntry));
        std::vector<SequenceEntry> entries;
        entries.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t value = c_.file.readU16();
            if (value < kFirstNonEntry) entries.push_back(SequenceEntry::block(value));
        }
        if (commandTable != 0) {
            c_.seekInside(commandTable);
            for (;;) {
                const std::uint16_t index = c_.file.readU16();
                const std::uint8_t command = c_.file.readU8();
                const std::uint8_t extra = c_.file.readU8();
                if (index == kSequenceTableEnd) break;
                c_.charge(ReadContext::kStepCost);
                std::uint8_t bytes[255];
                // The extra bytes are read even for records that are skipped, so the next record
                // starts in the right place.
                c_.file.readExact(std::span(bytes, extra));
                // The index counts loaded entries; a record for none is skipped.
                if (index >= entries.size()) continue;
                if (command == kSequenceStop) {
                    entries[index].kind = SequenceKind::Stop;
                } else if (command == kSequenceGoto && extra >= 2) {
                    // The goto target is the first two extra bytes, high byte first. For example,
                    // 0x01 0x02 gives 258.
                    entries[index] = SequenceEntry::gotoPosition(
                        static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]));
                }
            }
        }
        auto sequence = std::make_unique<PlayingSequence>(std::move(entries));
        sequence->setName(ReadContext::textOfField(name));
        return sequence;
    }

    void readBlocks(Song& song, std::uint32_t tableOffset, std::uint16_t count, bool hexVolumes) {
        if (count == 0) return;
        c_.seekInside(tableOffset);
        // Offsets are read before any block, and each block is read from its own offset. Version
        // '0' uses its own block reader.
        const std::vector<std::uint32_t> offsets = c_.file.readU32Array(count);
        for (std::uint32_t offset : offsets) {
            c_.seekInside(offset);
            c_.charge(ReadContext::kObjectCost);
            song.appendBlock(c_.version == '0' ? readVersion0Block(c_, hexVolumes)
                                               : readBlock(c_, hexVolumes));
        }
    }

    // The order matters: the effect-group count tag adds groups before readEffectGroups, which
    // reads one list offset per existing group. Track info comes after the groups, and envelopes
    // and plugins come last.
    std::uint32_t readExpansion(Song& song, std::uint32_t offset, std::uint8_t flags) {
        c_.seekInside(offset);
        const FieldRecord e = c_.file.readRecord(kExpansionRecord);
        const auto tags =
            readTagList(c_, {kTagEffectGroupCount, kTagInstrumentEnvelopes, kTagPlugins});

        if (e.u32(expansion::ExtensionTable) != 0)
            readInstrumentExtensions(e.u32(expansion::ExtensionTable),
                                     e.u16(expansion::ExtensionCount),
                                     e.u16(expansion::ExtensionSize), song);
        if (e.u32(expansion::InfoTable) != 0)
            readInstrumentNames(e.u32(expansion::InfoTable), e.u16(expansion::InfoCount),
                                e.u16(expansion::InfoSize));
        if (e.u32(expansion::SongName) != 0)
            song.setName(
                c_.textAt(e.u32(expansion::SongName), e.u32(expansion::SongNameLength), 4096));
        if (e.u32(expansion::MidiTable) != 0) readMidiMessages(song, e.u32(expansion::MidiTable));
        if (flags & kFlagEightChannels) {
            std::uint32_t channels = song.channels();
            // Each of the four split bytes that is zero adds a channel. For example, 4 channels
            // with splits 0, 1, 0, 0 become 7.
            for (std::size_t i = 0; i < 4; ++i)
                if (e.u8(expansion::Split0 + i) == 0) ++channels;
            song.setChannels(channels);
        }
        if (e.u32(expansion::ShortText) != 0)
            module_.setAnnotationShort(
                c_.textAt(e.u32(expansion::ShortText), e.u32(expansion::ShortTextLength), 65536));
        if (e.u32(expansion::ControllerTable) != 0)
            readControllers(song, e.u32(expansion::ControllerTable));
        if (e.u32(expansion::LongText) != 0) readLongText(e.u32(expansion::LongText));
        if (const auto groups = tagValue(tags, kTagEffectGroupCount); groups && *groups > 1) {
            // Track maps hold a byte per track: more groups could never be used.
            const std::uint32_t count = std::min<std::uint32_t>(*groups, 256);
            c_.charge(count * sizeof(EffectGroup));
            while (song.effectGroups().count() < count)
                song.effectGroups().append("");
        }
        if (e.u32(expansion::EffectGroups) != 0)
            readEffectGroups(song, e.u32(expansion::EffectGroups));
        if (e.u32(expansion::TrackInfo) != 0) readTrackInfo(song, e.u32(expansion::TrackInfo));
        if (const auto envelopes = tagValue(tags, kTagInstrumentEnvelopes); envelopes && *envelopes)
            readInstrumentEnvelopes(c_, module_, *envelopes);
        // The last argument is true only while the first song is being read.
        if (const auto plugins = tagValue(tags, kTagPlugins); plugins && *plugins)
            readPluginTable(c_, module_, song, *plugins, module_.songCount() == 1);
        return e.u32(expansion::NextHeader);
    }

    // Entry `slot` starts at offset + size × slot. Only min(size, 24) bytes are read, and the rest
    // of `b` stays zero. Each field is applied only when the stated size covers it, so a 20-byte
    // entry sets everything up to the MIDI port but no exact rate.
    void readInstrumentExtensions(std::uint32_t offset, std::uint16_t count, std::uint16_t size,
                                  const Song& song) {
        (void)song;
        const int slots = std::min<int>(count, kSlotsInFile);
        const std::size_t used = std::min<std::size_t>(size, kInstrumentExtensionSize);
        for (int slot = 0; slot < slots; ++slot) {
            c_.seekInside(std::uint64_t{offset} +
                          std::uint64_t{size} * static_cast<unsigned>(slot));
            c_.need(used);
            std::array<std::uint8_t, kInstrumentExtensionSize> b{};
            c_.file.readExact(std::span(b.data(), used));
            Instrument& instrument = module_.instrument(slot);
            if (size >= 2) {
                instrument.setHold(b[0]);
                instrument.setDecay(b[1]);
            }
            if (size >= 4) {
                instrument.setFlag(instflag::NoMidiNoteOff, b[2] != 0);
                instrument.setFinetune(static_cast<std::int8_t>(b[3]));
            }
            if (size >= 8) {
                // The finetune read in the size ≥ 4 branch above feeds this conversion.
                instrument.setDefaultFrequency(frequencyOfPitchByte(b[4], instrument.finetune()));
                // Only the instrument's low four flag bits are replaced from b[5]; the higher bits
                // are kept.
                instrument.setFlags((instrument.flags() & ~0x0Fu) | (b[5] & 0x0Fu));
            }
            if (size >= 18) {
                // These big-endian 32-bit values replace the doubled 16-bit loop values from the
                // instrument entry table.
                instrument.setLoopStartRaw(static_cast<std::uint32_t>(b[10]) << 24 |
                                           static_cast<std::uint32_t>(b[11]) << 16 |
                                           static_cast<std::uint32_t>(b[12]) << 8 | b[13]);
                instrument.setLoopLengthRaw(static_cast<std::uint32_t>(b[14]) << 24 |
                                            static_cast<std::uint32_t>(b[15]) << 16 |
                                            static_cast<std::uint32_t>(b[16]) << 8 | b[17]);
            }
            if (size >= 19) instrument.setVolume(b[18]);
            // The port is kept as stored (254 stands for the GM port option);
            // ports that are not open are replaced when ports are opened.
            if (size >= 20) instrument.setMidiPort(b[19]);
            // The default pitch byte names the nearest note; later files also
            // hold the rate itself.
            if (size >= kExtensionExactRateOffset + 4) {
                const std::size_t at = kExtensionExactRateOffset;
                const std::uint32_t exact = static_cast<std::uint32_t>(b[at]) << 24 |
                                            static_cast<std::uint32_t>(b[at + 1]) << 16 |
                                            static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
                // The exact rate is used only when it is nonzero and the pitch byte is nonzero.
                // Otherwise the frequency from the pitch byte stands.
                if (exact != 0 && b[4] != 0) instrument.setDefaultFrequency(exact);
            }
            // Entries too short to hold the flag byte keep the rule from readInstrumentEntries,
            // where the loop follows the loop length.
            if (size < 8) instrument.setFlag(instflag::Loop, instrument.loopLength() > 2);
        }
    }

    void readInstrumentNames(std::uint32_t offset, std::uint16_t count, std::uint16_t size) {
        // Entries shorter than a name leave every name unchanged. Each name is read as
        // kMaxNameLength bytes at offset + size × slot and cut at its first zero.
        if (size < Instrument::kMaxNameLength) return;
        const int slots = std::min<int>(count, kSlotsInFile);
        for (int slot = 0; slot < slots; ++slot)
            module_.instrument(slot).setName(
                c_.textAt(offset + static_cast<std::uint32_t>(size) * static_cast<unsigned>(slot),
                          Instrument::kMaxNameLength, Instrument::kMaxNameLength));
    }

    void readMidiMessages(Song& song, std::uint32_t offset) {
        c_.seekInside(offset);
        // The table starts with a count, capped at 256, then a 16-bit and a 32-bit field that are
        // skipped, then one record offset per message.
        const int count = std::min<int>(c_.file.readU16(), kMaxMidiMessages);
        c_.file.readU16();
        c_.file.readU32();
        const std::vector<std::uint32_t> records =
            c_.file.readU32Array(static_cast<std::size_t>(count));
        for (std::uint32_t record : records) {
            c_.seekInside(record);
            const std::uint32_t length = c_.file.readU32();
            const std::uint32_t dataOffset = c_.file.readU32();
            // A record's name is read only when this remaining length covers the 20-byte name
            // field; otherwise the message has no name.
            const std::uint16_t rest = c_.file.readU16();
            std::string name;
            if (rest >= kMidiMessageNameSize) {
                std::array<std::uint8_t, kMidiMessageNameSize> bytes{};
                c_.file.readExact(bytes);
                name = ReadContext::textOfField(bytes);
            }
            // The message's data length is charged before its buffer is allocated, and need()
            // checks the bytes exist.
            c_.charge(ReadContext::kObjectCost + length);
            auto message = std::make_unique<MidiMessage>();
            message->setName(name);
            if (length > 0) {
                c_.seekInside(dataOffset);
                c_.need(length);
                std::vector<std::uint8_t> data(length);
                c_.file.readExact(data);
                message->assign(std::move(data));
            }
            song.appendMidiMessage(std::move(message));
        }
    }

    void readControllers(Song& song, std::uint32_t offset) {
        c_.seekInside(offset);
        const FieldRecord table = c_.file.readRecord(kControllerTable);
        // Field 2 is the slot count, capped at Song::kControllerSlots. Fields 3 and 4 are the
        // offsets of a byte-per-slot type table and a 16-bit-per-slot number table. A value above
        // its maximum leaves that slot unchanged.
        const int count = std::min<int>(table.u16(2), Song::kControllerSlots);
        if (table.u32(3) != 0 && count > 0) {
            c_.seekInside(table.u32(3));
            for (int slot = 0; slot < count; ++slot)
                if (const std::uint8_t type = c_.file.readU8();
                    type <= ControllerCommandSlot::kMaxType)
                    song.controllerSlot(slot).setType(type);
        }
        if (table.u32(4) != 0 && count > 0) {
            c_.seekInside(table.u32(4));
            for (int slot = 0; slot < count; ++slot)
                if (const std::uint16_t number = c_.file.readU16();
                    number <= ControllerCommandSlot::kMaxNumber)
                    song.controllerSlot(slot).setNumber(number);
        }
    }

    void readLongText(std::uint32_t offset) {
        c_.seekInside(offset);
        const FieldRecord info = c_.file.readRecord(kInfoText);
        // Only a record whose field 2 is 1 is read. The text bytes follow the record directly.
        if (info.u16(2) != 1) return;
        const std::uint32_t length = info.u32(3);
        c_.need(length);
        std::vector<std::uint8_t> bytes(length);
        if (length > 0) c_.file.readExact(bytes);
        const std::string text = ReadContext::textOfField(bytes);
        std::string withCrLf;
        withCrLf.reserve(text.size() + text.size() / 16);
        // Every LF gets a CR in front of it, so "a\nb" becomes "a\r\nb". The reserve above allows
        // about one inserted CR per 16 characters.
        for (char ch : text) {
            if (ch == '\n') withCrLf += '\r';
            withCrLf += ch;
        }
        module_.setAnnotationLong(withCrLf);
    }

    void readEffectGroups(Song& song, std::uint32_t offset) {
        EffectGroupSet& groups = song.effectGroups();
        c_.seekInside(offset);
        // One list offset per group that already exists, and a zero offset leaves that group
        // unchanged.
        const std::vector<std::uint32_t> lists = c_.file.readU32Array(groups.count());
        for (std::size_t index = 0; index < lists.size(); ++index) {
            if (lists[index] == 0) continue;
            c_.seekInside(lists[index]);
            const auto tags = readTagList(c_, {kTagGroupName, kTagGroupNameLength, kTagEchoType,
                                               kTagEchoLength, kTagEchoDepth, kTagSeparation});
            EffectGroup& group = *groups.get(index);
            if (const auto type = tagValue(tags, kTagEchoType))
                group.setEchoType(*type <= 2 ? static_cast<EchoType>(*type) : EchoType::None);
            if (const auto rate = tagValue(tags, kTagEchoLength))
                group.setEchoRate(
                    static_cast<std::uint16_t>(std::min<std::uint32_t>(*rate, 0xFFFF)));
            if (const auto depth = tagValue(tags, kTagEchoDepth))
                group.setEchoDepth(static_cast<std::uint16_t>(std::min<std::uint32_t>(*depth, 6)));
            if (const auto separation = tagValue(tags, kTagSeparation))
                group.setStereoSeparation(static_cast<std::int8_t>(
                    std::clamp(static_cast<std::int32_t>(*separation), -4, 4)));
            if (const auto name = tagValue(tags, kTagGroupName))
                group.setName(c_.textAt(*name, tagValue(tags, kTagGroupNameLength).value_or(0),
                                        kMaxGroupNameBytes));
        }
    }

    void readTrackInfo(Song& song, std::uint32_t offset) {
        c_.seekInside(offset);
        // One list offset per track counted in the song fields. Old-format songs have a count of
        // 0, so this reads nothing.
        const std::vector<std::uint32_t> lists =
            c_.file.readU32Array(static_cast<std::size_t>(trackCount_));
        for (int track = 0; track < static_cast<int>(lists.size()); ++track) {
            if (lists[static_cast<std::size_t>(track)] == 0) continue;
            c_.seekInside(lists[static_cast<std::size_t>(track)]);
            const auto tags = readTagList(c_, {kTagTrackName, kTagTrackNameLength, kTagTrackGroup});
            if (const auto group = tagValue(tags, kTagTrackGroup))
                song.effectGroups().setTrackGroup(track, *group);
            if (const auto name = tagValue(tags, kTagTrackName))
                song.setTrackName(track,
                                  c_.textAt(*name, tagValue(tags, kTagTrackNameLength).value_or(0),
                                            kMaxTrackNameBytes));
        }
    }

    void readInstruments() {
        if (facts_.instrumentTable == 0 || facts_.instrumentCount == 0) return;
        c_.seekInside(facts_.instrumentTable);
        // The table comes from the first song and holds one offset per instrument. Slots past 63
        // are ignored and a zero offset leaves its slot unchanged.
        const std::vector<std::uint32_t> offsets = c_.file.readU32Array(facts_.instrumentCount);
        const int slots = std::min<int>(static_cast<int>(offsets.size()), kSlotsInFile);
        for (int slot = 0; slot < slots; ++slot) {
            if (offsets[static_cast<std::size_t>(slot)] == 0) continue;
            char status[48];
            // The status names the slot one-based in hex, so slot 9 shows "0a".
            std::snprintf(status, sizeof status, "Loading embedded instrument %02x...", slot + 1);
            showStatus(status);
            c_.seekInside(offsets[static_cast<std::size_t>(slot)]);
            readEmbeddedInstrument(c_, module_, slot);
        }
    }

    void lookUpPoolInstruments() {
        // The pool is consulted only when the file embeds no instruments. MIDI instruments and
        // unnamed slots are skipped.
        if (facts_.instrumentTable != 0) return;
        bool allFound = true;
        const int slots = std::min<int>(facts_.instrumentCount, kSlotsInFile);
        for (int slot = 0; slot < slots; ++slot) {
            const Instrument& instrument = module_.instrument(slot);
            if (instrument.isMidi() || instrument.name().empty()) continue;
            if (options_.pool == nullptr ||
                !options_.pool->loadByName(module_, slot, instrument.name()))
                allFound = false;
        }
        // Any number of failed look-ups adds this warning once, and without a pool every named
        // slot fails.
        if (!allFound) c_.warnings.add(kWarnInstrumentsMissing);
    }

    ReadContext& c_;
    Module& module_;
    const LoadOptions& options_;
    ModuleFacts facts_;
    int trackCount_ = 0;
};

} // namespace

void readSonorixModule(ModuleFile& file, Module& module, char version, WarningList& warnings,
                       const LoadOptions& options) {
    // The context joins the file, the warning list and the version for every reading step; the
    // song reader does the rest.
    ReadContext context(file, warnings, version);
    SongReader reader(context, module, options);
    reader.readAll();
}

} // namespace sx
