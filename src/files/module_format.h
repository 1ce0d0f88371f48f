#pragma once
// The module file format ("QXD0".."QXD3"): record descriptors, sizes, flag
// bits, tags and the loader's messages, shared by the reader and the writer.

#include "files/module_file.h"

#include <cstdint>
#include <string_view>

namespace sx::srx {

// Records, as the file lays them out.
inline constexpr FieldDescriptor kModuleHeader{"UUUWWUBBBBUUUUWWWWSBB"};
inline constexpr FieldDescriptor kInstrumentEntry{"WWBBBC"};
inline constexpr FieldDescriptor kSongFields{"WWUUUWWUUWWBBWC"};
inline constexpr FieldDescriptor kSongTail{"WCBBBBBBBBBBBBBBBBBBBBB"};
inline constexpr FieldDescriptor kBlockInfo{"UUUUUUUUU"};
inline constexpr FieldDescriptor kExpansionRecord{"UUWWUUUWWUUBBBBUUUUUUUUU"};
inline constexpr FieldDescriptor kInfoText{"UWWU"};
inline constexpr FieldDescriptor kControllerTable{"BBWUU"};
inline constexpr FieldDescriptor kSynthRecord{"BBBBWWWWBBW"};

inline constexpr std::size_t kModuleHeaderSize = 52;
inline constexpr std::size_t kInstrumentEntrySize = 8;
inline constexpr std::size_t kSongFieldsSize = 37;
inline constexpr std::size_t kSongGapSize = 223;
inline constexpr std::size_t kSongTailSize = 24;
inline constexpr std::size_t kExpansionRecordSize = 76;
inline constexpr std::size_t kBlockInfoSize = 36;
inline constexpr std::size_t kPlaySeqNameSize = 32;
// The instrument extension entry we write: the 20 bytes of the first
// layout, then the exact default rate (U, 0 none), which readers of the
// 20-byte entry step over by the entry size the file states.
inline constexpr std::size_t kInstrumentExtensionSize = 24;
inline constexpr std::size_t kExtensionExactRateOffset = 20;
inline constexpr std::size_t kInstrumentInfoSize = 42;
inline constexpr std::size_t kMidiMessageNameSize = 20;
inline constexpr std::size_t kSynthHeaderSize = 278; // header, record, two programs
inline constexpr std::uint32_t kSynthRecordLength = 272;
inline constexpr int kSlotsInFile = 63;
inline constexpr int kMaxMidiMessages = 256;
inline constexpr std::size_t kMaxTrackNameBytes = 81;
inline constexpr std::size_t kMaxGroupNameBytes = 80;

// ModuleHeader field indexes.
namespace header {
inline constexpr std::size_t Magic = 0, FileLength = 1, SongOffset = 2, BlockTable = 5,
                             InstrumentTable = 10, Expansion = 12, Reserved48 = 18,
                             FurtherSongs = 20;
}
// Song fields (versions 2 and up) at 504.
namespace songf {
inline constexpr std::size_t Blocks = 0, Sections = 1, SequenceTable = 2, SectionTable = 3,
                             TrackVolumes = 4, Tracks = 5, Sequences = 6, TrackPans = 7, Flags3 = 8,
                             VolumeAdjust = 9, Channels = 10, EchoType = 11, EchoDepth = 12,
                             EchoLength = 13, Separation = 14;
}
// The song record's tail at 764.
namespace tail {
inline constexpr std::size_t Tempo = 0, Transpose = 1, Flags = 2, Flags2 = 3, Ticks = 4,
                             TrackVolume0 = 5, MasterVolume = 21, InstrumentCount = 22;
}
// ExpansionRecord field indexes.
namespace expansion {
inline constexpr std::size_t NextHeader = 0, ExtensionTable = 1, ExtensionCount = 2,
                             ExtensionSize = 3, ShortText = 4, ShortTextLength = 5, InfoTable = 6,
                             InfoCount = 7, InfoSize = 8, Split0 = 11, SongName = 16,
                             SongNameLength = 17, MidiTable = 18, LongText = 19,
                             ControllerTable = 21, TrackInfo = 22, EffectGroups = 23;
}

// Song flags (offset 767), flags 2 (768) and flags 3 (528).
inline constexpr std::uint8_t kFlagHexVolumes = 0x10;
inline constexpr std::uint8_t kFlagNoSlides = 0x20;
inline constexpr std::uint8_t kFlagEightChannels = 0x40;
inline constexpr std::uint8_t kFlags2LinesPerBeat = 0x1F;
inline constexpr std::uint8_t kFlags2Bpm = 0x20;
inline constexpr std::uint8_t kFlags2NewRange = 0x80;
inline constexpr std::uint32_t kFlags3Stereo = 0x01;
inline constexpr std::uint32_t kFlags3FreePanning = 0x02;
inline constexpr std::uint32_t kFlags3Gm = 0x04;
// Added later; readers that know only the first three bits ignore them.
inline constexpr std::uint32_t kFlags3LinearSlides = 0x08;
inline constexpr std::uint32_t kFlags3SoftClipping = 0x10;

// Sample type bits of an InstrumentHeader.
inline constexpr std::int16_t kTypeKindMask = 0x0F;
inline constexpr std::int16_t kType16Bit = 0x10;
inline constexpr std::int16_t kTypeStereo = 0x20;
inline constexpr std::int16_t kTypeDelta = 0x40;
inline constexpr std::int16_t kTypePacked = 0x80;
inline constexpr std::int16_t kTypeSynth = -1;
inline constexpr std::int16_t kTypeHybrid = -2;
inline constexpr std::uint16_t kPackAdpcm = 1;

// Tags. Bit 31 marks an offset; bit 30 unknown tags stop loading; bit 29
// unknown tags warn.
inline constexpr std::uint32_t kTagOffset = 0x80000000u;
inline constexpr std::uint32_t kTagRequired = 0x40000000u;
inline constexpr std::uint32_t kTagWarn = 0x20000000u;
inline constexpr std::uint32_t kTagEffectGroupCount = 1;
inline constexpr std::uint32_t kTagTrackName = 0x80000001u, kTagTrackNameLength = 2,
                               kTagTrackGroup = 3;
inline constexpr std::uint32_t kTagGroupName = 0x80000005u, kTagGroupNameLength = 6,
                               kTagEchoType = 1, kTagEchoLength = 2, kTagEchoDepth = 3,
                               kTagSeparation = 4;

// Sequence command table records.
inline constexpr std::uint16_t kSequenceTableEnd = 0xFFFF;
inline constexpr std::uint8_t kSequenceStop = 1;
inline constexpr std::uint8_t kSequenceGoto = 2;
inline constexpr std::uint16_t kFirstNonEntry = 0x8000;

// The port byte that stands for the "MIDI Settings: GM Port" option.
inline constexpr std::uint8_t kGmPort = 254;

// Messages.
inline constexpr std::string_view kNeedsNewerVersion =
    "File contains unknown information.\nIt may need a newer version to load.\nCan't continue "
    "loading.";
inline constexpr std::string_view kWarnUnknownInformation =
    "File contains unknown information.\nIt may not play properly.";
inline constexpr std::string_view kWarnTooManyTracks =
    "This module contains more than 64 tracks. Extra tracks are ignored.";
inline constexpr std::string_view kWarnMultiOctave =
    "This module has multi-octave samples. They are not played properly.";
inline constexpr std::string_view kWarnUnknownSampleType =
    "This module contains one or more samples of unknown type.";
inline constexpr std::string_view kWarnUnknownCompression =
    "This module contains samples compressed with\nunknown compression type.";
inline constexpr std::string_view kWarnUnknownInstrumentType =
    "This module has instruments of unrecognized type.";
inline constexpr std::string_view kWarnInstrumentsMissing = "Not all instruments could be found!";
inline constexpr std::string_view kWarnDamagedEnvelopes =
    "The instruments' envelopes in this file are damaged.\nThe module was loaded without them.";

} // namespace sx::srx
