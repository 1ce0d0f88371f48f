/*
 * Writes a Module into a ModuleFile as one linked chain of song headers, followed by the
 * instruments' sound data. write() first works out which instrument slots to save and how many
 * table entries they need (slotCount_). Then, for each song, writeSong reserves a zeroed header
 * and writes the song's tables, song record, blocks and expansion record. It then seeks back to
 * fill the header. The first song alone carries module-wide data and reserves the instrument
 * offset table, which writeInstruments fills after every song is written. Offsets are only known
 * once their data is written, so many tables are written after what they point at, or patched in
 * place.
 */
#include "files/module_saver.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "codecs/adpcm.h"
#include "files/envelope_chunk.h"
#include "files/module_file.h"
#include "files/module_format.h"
#include "files/module_writer_parts.h"
#include "files/note_rates.h"
#include "files/plugin_chunk.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <cstring>

namespace sx {

using namespace srx;

namespace {

// One writer per save: the FileWriter plus slot state computed once in write() and shared by every
// song and by writeInstruments.
class ModuleWriter {
public:
    // Only references are kept, so the module and options must outlive the writer.
    ModuleWriter(ModuleFile& file, const Module& module, const SaveOptions& options)
        : w_(file), module_(module), options_(options) {}

    void write() {
        showStatus("Saving module...");
        // With allSongs unset, only the current song is saved and its header is the only one in
        // the chain.
        std::vector<const Song*> songs;
        if (options_.allSongs) {
            for (const Song& song : module_.songs())
                songs.push_back(&song);
        } else {
            songs.push_back(&module_.currentSong());
        }
        // used_ decides which slots get entries, extensions, names and sound data; it must be set
        // before any song is written.
        used_ = slotsToSave(module_, options_.allSongs);
        // slotCount_ is one past the highest used slot, e.g. slots 2 and 5 used gives 6, with
        // slots 0, 1, 3 and 4 written as empty. With no used slot it stays 0 and no slot tables
        // are written.
        for (int slot = Module::kSlots - 1; slot >= 0; --slot) {
            if (used_[static_cast<std::size_t>(slot)]) {
                slotCount_ = slot + 1;
                break;
            }
        }
        // Taken from the first song only; it decides the port byte of every instrument extension.
        gmPort_ = songs.front()->flag(songflag::GmCompatible);
        for (std::size_t index = 0; index < songs.size(); ++index)
            writeSong(index, *songs[index], songs.size());
        // Sound data goes after all songs because the instrument table reserved in the first song
        // can only be filled once every sample's offset is known.
        writeInstruments();
        const std::uint64_t end = w_.tell();
        // The final end offset is stored as a 32-bit value at offset 4 of the file, and the
        // position is put back at the end afterwards.
        w_.at(4, static_cast<std::uint32_t>(end));
        w_.file.seek(end);
    }

private:
    // slot must lie in 0..Module::kSlots-1; used_ is indexed without a check.
    [[nodiscard]] bool slotUsed(int slot) const { return used_[static_cast<std::size_t>(slot)]; }

    void writeSong(std::size_t index, const Song& song, std::size_t songCount) {
        const bool first = index == 0;
        const std::uint64_t headerAt = w_.tell();
        w_.zeros(kModuleHeaderSize);

        // Playing sequences, each with its command table first.
        std::vector<std::uint32_t> sequenceOffsets;
        for (const PlayingSequence& sequence : song.playingSequences())
            sequenceOffsets.push_back(writePlayingSequence(sequence));
        // Each sequence record is written before this table, so its offset is already known; the
        // same pattern holds for the blocks.
        const std::uint32_t sequenceTable = w_.tell32();
        for (std::uint32_t offset : sequenceOffsets)
            w_.file.writeU32(offset);
        // Each section is stored in 16 bits.
        const std::uint32_t sectionTable = w_.tell32();
        for (std::uint32_t section : song.sections())
            w_.file.writeU16(static_cast<std::uint16_t>(section));

        // The volume and pan tables get one byte per track for the widest block; with no blocks
        // both are empty.
        int tracks = 0;
        for (const Block& block : song.blocks())
            tracks = std::max(tracks, block.tracks());
        const std::uint32_t volumeTable = w_.tell32();
        for (int track = 0; track < tracks; ++track)
            w_.file.writeU8(song.trackVolume(track));
        w_.pad();
        const std::uint32_t panTable = w_.tell32();
        for (int track = 0; track < tracks; ++track)
            w_.file.writeU8(static_cast<std::uint8_t>(song.trackPan(track)));
        w_.pad();

        // The header's song offset points at the instrument entries, which open the song record
        // that writeSongRecordRest completes.
        const std::uint32_t songOffset = w_.tell32();
        writeInstrumentEntries();
        writeSongRecordRest(song, sequenceTable, sectionTable, volumeTable, panTable, tracks);

        std::uint32_t instrumentTable = 0;
        // Only the first song owns the instrument table: slotCount_ zeroed 32-bit slots that
        // writeInstruments overwrites. Later songs store 0 in the header.
        if (first && options_.withInstruments && slotCount_ > 0) {
            instrumentTable = w_.tell32();
            instrumentTableAt_ = instrumentTable;
            w_.zeros(static_cast<std::size_t>(slotCount_) * 4);
        }

        std::vector<std::uint32_t> blockOffsets;
        for (const Block& block : song.blocks())
            blockOffsets.push_back(writeBlock(w_, block));
        const std::uint32_t blockTable = w_.tell32();
        for (std::uint32_t offset : blockOffsets)
            w_.file.writeU32(offset);

        // Every field starts at 0, which the expansion record uses to mean the table is absent.
        ExpansionFields e;
        // Annotations, slot extensions, names and envelopes are module-wide, so only the first
        // song writes them.
        if (first) writeModuleTables(e);
        if (!song.name().empty()) {
            e.songName = w_.tell32();
            e.songNameLength = w_.text(song.name());
            w_.pad();
        }
        // Each of these writers returns 0 and writes no table when the song has nothing to store.
        e.midiTable = writeMidiMessages(song);
        e.controllerTable = writeControllers(song);
        e.trackInfo = writeTrackInfo(song, tracks);
        e.effectGroups = writeEffectGroups(song);
        e.plugins = writePluginTable(w_, module_, song, first, used_.data());

        const std::uint32_t expansionAt = w_.tell32();
        writeExpansion(e, song);
        w_.zeros(4); // the next item starts 4 bytes after the tag list
        // When another song follows, the first four bytes of this expansion record get the current
        // position, which is where the next song's header begins.
        if (index + 1 < songCount) w_.at(expansionAt, w_.tell32());

        // The position is saved so that, after the header is filled in at headerAt, writing
        // resumes after the song's data.
        const std::uint64_t resume = w_.tell();
        w_.file.seek(headerAt);
        FieldRecord header(std::vector<std::int64_t>(kModuleHeader.fieldCount(), 0));
        // The first song's header gets one magic value and each following song's header the other.
        header.set(header::Magic, first ? 0x51584433 /* "QXD3" */ : 0x51434E33 /* "QCN3" */);
        header.set(header::SongOffset, songOffset);
        header.set(header::BlockTable, blockTable);
        header.set(header::InstrumentTable, first ? instrumentTable : 0);
        header.set(header::Expansion, expansionAt);
        header.set(header::Reserved48, -1);
        // For example, three songs give 2. Later headers leave the field 0.
        if (first) header.set(header::FurtherSongs, static_cast<std::int64_t>(songCount - 1));
        w_.file.writeRecord(kModuleHeader, header);
        w_.file.seek(resume);
    }

    // Returns the sequence record's offset. An optional command table precedes it; each command
    // holds the entry index, the command, its data length and its data (none for Stop, a 16-bit
    // position for Goto), and the table ends with kSequenceTableEnd and a zero word. For example,
    // entries Block 0, Block 1, Goto 0 give one command: index 2, Goto, length 2, value 0.
    std::uint32_t writePlayingSequence(const PlayingSequence& sequence) {
        const auto& entries = sequence.entries();
        std::uint32_t commandTable = 0;
        const bool hasCommands = std::any_of(entries.begin(), entries.end(), [](const auto& e) {
            return e.kind != SequenceKind::Block;
        });
        if (hasCommands) {
            commandTable = w_.tell32();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].kind == SequenceKind::Stop) {
                    w_.file.writeU16(static_cast<std::uint16_t>(i));
                    w_.file.writeU8(kSequenceStop);
                    w_.file.writeU8(0);
                } else if (entries[i].kind == SequenceKind::GotoPosition) {
                    w_.file.writeU16(static_cast<std::uint16_t>(i));
                    w_.file.writeU8(kSequenceGoto);
                    w_.file.writeU8(2);
                    w_.file.writeU16(static_cast<std::uint16_t>(entries[i].value));
                }
            }
            w_.file.writeU16(kSequenceTableEnd);
            w_.file.writeU16(0);
        }
        // The record stores the command table offset (0 when there is none), then a zero word, the
        // entry count and each entry's value in 16 bits.
        const std::uint32_t at = w_.tell32();
        w_.fixedText(sequence.name(), kPlaySeqNameSize);
        w_.file.writeU32(commandTable);
        w_.file.writeU32(0);
        w_.file.writeU16(static_cast<std::uint16_t>(entries.size()));
        for (const SequenceEntry& entry : entries)
            w_.file.writeU16(static_cast<std::uint16_t>(entry.value));
        return at;
    }

    void writeInstrumentEntries() {
        for (int slot = 0; slot < kSlotsInFile; ++slot) {
            if (!slotUsed(slot)) {
                w_.zeros(kInstrumentEntrySize);
                continue;
            }
            const Instrument& instrument = module_.instrument(slot);
            w_.file.writeU16(static_cast<std::uint16_t>(instrument.loopStart() / 2));
            w_.file.writeU16(static_cast<std::uint16_t>(instrument.loopLength() / 2));
            w_.file.writeU8(static_cast<std::uint8_t>(instrument.midiChannel()));
            w_.file.writeU8(static_cast<std::uint8_t>(instrument.midiPreset()));
            w_.file.writeU8(static_cast<std::uint8_t>((instrument.volume() + 1) / 2));
            w_.file.writeU8(static_cast<std::uint8_t>(instrument.transpose()));
        }
    }

    // Fields follow in the file's fixed order right after the instrument entries. The echo
    // settings come from effect group 0, which must exist because get(0) is dereferenced.
    void writeSongRecordRest(const Song& song, std::uint32_t sequenceTable,
                             std::uint32_t sectionTable, std::uint32_t volumeTable,
                             std::uint32_t panTable, int tracks) {
        const EffectGroup& group = *song.effectGroups().get(0);
        std::uint32_t flags3 = 0;
        if (song.flag(songflag::Stereo)) flags3 |= kFlags3Stereo;
        if (song.flag(songflag::FreePanning)) flags3 |= kFlags3FreePanning;
        if (song.flag(songflag::GmCompatible)) flags3 |= kFlags3Gm;
        if (song.flag(songflag::LinearSlides)) flags3 |= kFlags3LinearSlides;
        if (song.flag(songflag::SoftClipping)) flags3 |= kFlags3SoftClipping;
        w_.file.writeU16(static_cast<std::uint16_t>(song.blockCount()));
        w_.file.writeU16(static_cast<std::uint16_t>(song.sections().size()));
        w_.file.writeU32(sequenceTable);
        w_.file.writeU32(sectionTable);
        w_.file.writeU32(volumeTable);
        w_.file.writeU16(static_cast<std::uint16_t>(tracks));
        w_.file.writeU16(static_cast<std::uint16_t>(song.playingSequenceCount()));
        w_.file.writeU32(panTable);
        w_.file.writeU32(flags3);
        w_.file.writeU16(static_cast<std::uint16_t>(song.volumeAdjust()));
        w_.file.writeU16(static_cast<std::uint16_t>(song.channels()));
        // Normal echo is stored as 1 and cross echo as 2; any other type is stored as 0.
        w_.file.writeU8(group.echoType == EchoType::Normal  ? 1
                        : group.echoType == EchoType::Cross ? 2
                                                            : 0);
        w_.file.writeU8(static_cast<std::uint8_t>(group.echoDepth));
        w_.file.writeU16(group.echoRate);
        w_.file.writeU8(static_cast<std::uint8_t>(group.stereoSeparation));
        w_.zeros(kSongGapSize);
        w_.file.writeU16(song.tempo());
        w_.file.writeU8(static_cast<std::uint8_t>(song.playTranspose()));
        // The hex volume flag is always set.
        std::uint8_t flags = kFlagHexVolumes;
        if (song.flag(songflag::NoSlidesOnFirstTick)) flags |= kFlagNoSlides;
        w_.file.writeU8(flags);
        // Lines per beat are kept in the old speed mode too, so they survive.
        std::uint8_t flags2 = kFlags2NewRange;
        // Stored minus one in the flag bits, e.g. 4 lines per beat are stored as 3.
        flags2 |= static_cast<std::uint8_t>((song.linesPerBeat() - 1) & kFlags2LinesPerBeat);
        if (song.bpmMode()) flags2 |= kFlags2Bpm;
        w_.file.writeU8(flags2);
        w_.file.writeU8(static_cast<std::uint8_t>(song.ticksPerLine()));
        w_.zeros(16);
        w_.file.writeU8(static_cast<std::uint8_t>(song.masterVolume()));
        // The last byte tells a reader how many slots the extension, info and instrument tables
        // hold.
        w_.file.writeU8(static_cast<std::uint8_t>(slotCount_));
    }

    // Offsets and lengths gathered while writing a song's tables and then copied into the
    // expansion record; 0 means not written.
    struct ExpansionFields {
        std::uint32_t extensionTable = 0, shortText = 0, shortTextLength = 0, infoTable = 0,
                      songName = 0, songNameLength = 0, midiTable = 0, longText = 0,
                      controllerTable = 0, trackInfo = 0, effectGroups = 0, envelopes = 0,
                      plugins = 0;
    };

    // The first song's tables of module-wide data.
    void writeModuleTables(ExpansionFields& e) {
        if (!module_.annotationShort().empty()) {
            e.shortText = w_.tell32();
            e.shortTextLength = w_.text(module_.annotationShort());
            w_.pad();
        }
        // The extension and info tables each hold slotCount_ fixed-size entries, with zeros or an
        // empty name for unused slots, so an index into them is the slot number.
        if (slotCount_ > 0) {
            e.extensionTable = w_.tell32();
            for (int slot = 0; slot < slotCount_; ++slot)
                writeExtension(slot);
            e.infoTable = w_.tell32();
            for (int slot = 0; slot < slotCount_; ++slot)
                w_.fixedText(slotUsed(slot) ? module_.instrument(slot).name() : std::string(),
                             kInstrumentInfoSize);
        }
        w_.pad();
        // Carriage returns are dropped before conversion. The block stores a zero word, 0, 1, then
        // the text size counting its final zero byte: 10 bytes of text give 11.
        if (!module_.annotationLong().empty()) {
            e.longText = w_.tell32();
            std::string lines;
            for (char ch : module_.annotationLong())
                if (ch != '\r') lines += ch;
            const std::string text = FileWriter::fileText(lines);
            w_.file.writeU32(0);
            w_.file.writeU16(0);
            w_.file.writeU16(1);
            w_.file.writeU32(static_cast<std::uint32_t>(text.size() + 1));
            w_.file.writeText(text);
            w_.file.writeU8(0);
            w_.pad();
        }
        // Envelopes are written from used_, and only a nonzero offset is tagged in the expansion
        // record.
        e.envelopes = writeInstrumentEnvelopes(w_, module_, used_);
    }

    // Each extension has the fixed kInstrumentExtensionSize, so a reader can step through the
    // table by slot.
    void writeExtension(int slot) {
        if (!slotUsed(slot)) {
            w_.zeros(kInstrumentExtensionSize);
            return;
        }
        const Instrument& instrument = module_.instrument(slot);
        w_.file.writeU8(static_cast<std::uint8_t>(instrument.hold()));
        w_.file.writeU8(static_cast<std::uint8_t>(instrument.decay()));
        w_.file.writeU8(instrument.flag(instflag::NoMidiNoteOff) ? 1 : 0);
        w_.file.writeU8(static_cast<std::uint8_t>(instrument.finetune()));
        w_.file.writeU8(defaultPitchByte(instrument.defaultFrequency()));
        // Only the low four flag bits are stored.
        w_.file.writeU8(static_cast<std::uint8_t>(instrument.flags() & 0x0F));
        w_.file.writeU16(static_cast<std::uint16_t>(instrument.midiPreset()));
        w_.zeros(2);
        w_.file.writeU32(instrument.loopStart());
        w_.file.writeU32(instrument.loopLength());
        w_.file.writeU8(static_cast<std::uint8_t>(instrument.volume()));
        // If the first song is GM compatible, every instrument gets kGmPort instead of its own
        // port.
        w_.file.writeU8(gmPort_ ? kGmPort : static_cast<std::uint8_t>(instrument.midiPort()));
        // The pitch byte above keeps only the nearest note: the rate itself.
        w_.file.writeU32(instrument.defaultFrequency());
    }

    // The data of each message is written first, then its record: length, data offset (0 for an
    // empty message), name size and fixed-size name. The table that follows holds the count, two
    // zero fields and the record offsets.
    std::uint32_t writeMidiMessages(const Song& song) {
        if (song.midiMessages().empty()) return 0;
        std::vector<std::uint32_t> records;
        for (const MidiMessage& message : song.midiMessages()) {
            const std::uint32_t dataAt = message.length() > 0 ? w_.tell32() : 0;
            if (message.length() > 0) w_.file.write(message.data());
            w_.pad();
            records.push_back(w_.tell32());
            w_.file.writeU32(message.length());
            w_.file.writeU32(dataAt);
            w_.file.writeU16(static_cast<std::uint16_t>(kMidiMessageNameSize));
            w_.fixedText(message.name(), kMidiMessageNameSize);
        }
        const std::uint32_t table = w_.tell32();
        w_.file.writeU16(static_cast<std::uint16_t>(records.size()));
        w_.file.writeU16(0);
        w_.file.writeU32(0);
        for (std::uint32_t record : records)
            w_.file.writeU32(record);
        return table;
    }

    // Written only when some controller slot has a nonzero type or number. It holds all
    // Song::kControllerSlots types as bytes and all numbers as 16-bit words, and the table that
    // follows records the count and both offsets.
    std::uint32_t writeControllers(const Song& song) {
        bool any = false;
        for (int slot = 0; slot < Song::kControllerSlots; ++slot)
            any = any || song.controllerSlot(slot).type() != 0 ||
                  song.controllerSlot(slot).number() != 0;
        if (!any) return 0;
        const std::uint32_t types = w_.tell32();
        for (int slot = 0; slot < Song::kControllerSlots; ++slot)
            w_.file.writeU8(static_cast<std::uint8_t>(song.controllerSlot(slot).type()));
        w_.pad();
        const std::uint32_t numbers = w_.tell32();
        for (int slot = 0; slot < Song::kControllerSlots; ++slot)
            w_.file.writeU16(static_cast<std::uint16_t>(song.controllerSlot(slot).number()));
        const std::uint32_t table = w_.tell32();
        w_.file.writeU8(0);
        w_.file.writeU8(0);
        w_.file.writeU16(Song::kControllerSlots);
        w_.file.writeU32(types);
        w_.file.writeU32(numbers);
        return table;
    }

    // Track names come first, then a tag list ended by a zero word for each track with a name or a
    // nonzero effect group. The table holds one offset per track, 0 for tracks without a list, and
    // is omitted entirely (return 0) when no track needs one.
    std::uint32_t writeTrackInfo(const Song& song, int tracks) {
        std::vector<std::uint32_t> names(static_cast<std::size_t>(tracks), 0);
        std::vector<std::uint32_t> lengths(static_cast<std::size_t>(tracks), 0);
        for (int track = 0; track < tracks; ++track) {
            if (song.trackName(track).empty()) continue;
            names[static_cast<std::size_t>(track)] = w_.tell32();
            lengths[static_cast<std::size_t>(track)] = w_.text(song.trackName(track));
        }
        w_.pad();
        std::vector<std::uint32_t> lists(static_cast<std::size_t>(tracks), 0);
        bool any = false;
        for (int track = 0; track < tracks; ++track) {
            const auto t = static_cast<std::size_t>(track);
            const std::uint8_t group = song.effectGroups().trackGroup(track);
            if (names[t] == 0 && group == 0) continue;
            any = true;
            lists[t] = w_.tell32();
            if (names[t] != 0) {
                w_.tag(kTagTrackName, names[t]);
                w_.tag(kTagTrackNameLength, lengths[t]);
            }
            if (group != 0) w_.tag(kTagTrackGroup, group);
            w_.file.writeU32(0);
        }
        if (!any) return 0;
        const std::uint32_t table = w_.tell32();
        for (std::uint32_t list : lists)
            w_.file.writeU32(list);
        return table;
    }

    // Group 0's name is never written, since names start at index 1. A group gets a tag list when
    // it is named or differs from a default-constructed EffectGroup, and each field that differs
    // gets its own tag.
    std::uint32_t writeEffectGroups(const Song& song) {
        const auto& groups = song.effectGroups().groups();
        std::vector<std::uint32_t> names(groups.size(), 0), lengths(groups.size(), 0);
        for (std::size_t index = 1; index < groups.size(); ++index) {
            if (groups[index].name.empty()) continue;
            names[index] = w_.tell32();
            lengths[index] = w_.text(groups[index].name);
        }
        w_.pad();
        std::vector<std::uint32_t> lists(groups.size(), 0);
        bool any = false;
        const EffectGroup defaults;
        for (std::size_t index = 0; index < groups.size(); ++index) {
            const EffectGroup& group = groups[index];
            const bool changed = group.echoType != defaults.echoType ||
                                 group.echoRate != defaults.echoRate ||
                                 group.echoDepth != defaults.echoDepth ||
                                 group.stereoSeparation != defaults.stereoSeparation;
            if (names[index] == 0 && !changed) continue;
            any = true;
            lists[index] = w_.tell32();
            if (names[index] != 0) {
                w_.tag(kTagGroupName, names[index]);
                w_.tag(kTagGroupNameLength, lengths[index]);
            }
            if (group.echoType != EchoType::None)
                w_.tag(kTagEchoType, static_cast<std::uint32_t>(group.echoType));
            if (group.echoRate != defaults.echoRate) w_.tag(kTagEchoLength, group.echoRate);
            if (group.echoDepth != defaults.echoDepth) w_.tag(kTagEchoDepth, group.echoDepth);
            // A signed value is stored as its 32-bit two's complement.
            if (group.stereoSeparation != 0)
                w_.tag(kTagSeparation, static_cast<std::uint32_t>(
                                           static_cast<std::int32_t>(group.stereoSeparation)));
            w_.file.writeU32(0);
        }
        if (!any) return 0;
        const std::uint32_t table = w_.tell32();
        for (std::uint32_t list : lists)
            w_.file.writeU32(list);
        return table;
    }

    // The fixed expansion record is followed by a tag list ended by a zero word. Slot counts are 0
    // when their table was not written, so a reader never indexes a missing table.
    void writeExpansion(const ExpansionFields& e, const Song& song) {
        FieldRecord record(std::vector<std::int64_t>(kExpansionRecord.fieldCount(), 0));
        record.set(expansion::ExtensionTable, e.extensionTable);
        record.set(expansion::ExtensionCount, e.extensionTable != 0 ? slotCount_ : 0);
        record.set(expansion::ExtensionSize, kInstrumentExtensionSize);
        record.set(expansion::ShortText, e.shortText);
        record.set(expansion::ShortTextLength, e.shortTextLength);
        record.set(expansion::InfoTable, e.infoTable);
        record.set(expansion::InfoCount, e.infoTable != 0 ? slotCount_ : 0);
        record.set(expansion::InfoSize, kInstrumentInfoSize);
        record.set(expansion::SongName, e.songName);
        record.set(expansion::SongNameLength, e.songNameLength);
        record.set(expansion::MidiTable, e.midiTable);
        record.set(expansion::LongText, e.longText);
        record.set(expansion::ControllerTable, e.controllerTable);
        record.set(expansion::TrackInfo, e.trackInfo);
        record.set(expansion::EffectGroups, e.effectGroups);
        w_.file.writeRecord(kExpansionRecord, record);
        // The group count is tagged only when there is more than group 0.
        if (song.effectGroups().count() > 1)
            w_.tag(kTagEffectGroupCount, static_cast<std::uint32_t>(song.effectGroups().count()));
        if (e.envelopes != 0) w_.tag(kTagInstrumentEnvelopes, e.envelopes);
        if (e.plugins != 0) w_.tag(kTagPlugins, e.plugins);
        w_.file.writeU32(0);
    }

    // Slots that are unused or have no sample data keep offset 0 in the instrument table. It
    // writes under the same condition as the table reserved in the first song, so
    // instrumentTableAt_ is always set when it is used.
    void writeInstruments() {
        if (!options_.withInstruments || slotCount_ == 0) return;
        std::vector<std::uint32_t> offsets(static_cast<std::size_t>(slotCount_), 0);
        for (int slot = 0; slot < slotCount_; ++slot) {
            const SampleData* data = module_.sampleData(slot);
            if (!slotUsed(slot) || data == nullptr) continue;
            offsets[static_cast<std::size_t>(slot)] = w_.tell32();
            // Synth sounds are written with the instrument's settings; any other sound data is
            // written as a sample, with the chosen compression and packing.
            if (data->isSynthSound())
                writeSynth(w_, static_cast<const SynthSound&>(*data), module_.instrument(slot));
            else
                writeSample(w_, *data, options_.compress, options_.samplePacking);
            w_.pad();
        }
        // After the sound data, the table reserved in the first song is overwritten with the
        // offsets, and the position returns to the end.
        const std::uint64_t end = w_.tell();
        w_.file.seek(instrumentTableAt_);
        for (std::uint32_t offset : offsets)
            w_.file.writeU32(offset);
        w_.file.seek(end);
    }

    FileWriter w_;
    const Module& module_;
    const SaveOptions& options_;
    // Which slots are saved, filled once in write().
    std::array<bool, Module::kSlots> used_{};
    // Number of slots each slot table holds: one past the highest used slot.
    int slotCount_ = 0;
    // Whether every extension's port byte is written as kGmPort.
    bool gmPort_ = false;
    // Where the first song reserved the instrument table; filled by writeInstruments.
    std::uint32_t instrumentTableAt_ = 0;
};

} // namespace

// For a single song, only the slots its notes name. For all songs, the slots any song's notes
// name, plus every slot that has a name or is marked in use.
std::array<bool, 63> slotsToSave(const Module& module, bool allSongs) {
    if (!allSongs) return module.slotsNamedByNotes(&module.currentSong());
    auto used = module.slotsNamedByNotes();
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (!module.instrument(slot).name().empty() || module.slotInUse(slot))
            used[static_cast<std::size_t>(slot)] = true;
    return used;
}

void writeModule(ModuleFile& file, const Module& module, const SaveOptions& options) {
    // Rejects a packing index outside 0..kAdpcmCodecCount before any byte is written.
    if (options.samplePacking < 0 || options.samplePacking > kAdpcmCodecCount)
        throw SX_Error_Misc("BUG: Unknown sample packing.");
    ModuleWriter writer(file, module, options);
    writer.write();
}

void saveModuleFile(const Module& module, std::string_view path, const SaveOptions& options) {
    ModuleFile file;
    // The compress and skipOverwriteCheck options are passed to openWrite.
    file.openWrite(path, {options.compress, options.skipOverwriteCheck});
    writeModule(file, module, options);
    file.close();
}

} // namespace sx
