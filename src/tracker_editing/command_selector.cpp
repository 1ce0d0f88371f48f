/*
 * Holds the 60 selector rows and turns a row's two parameters into a command cell and back.
 * encodeSelection clamps both parameters to the row's ranges and places them by the row's layout,
 * decodeSelection reads them out by the same layout, and slideFields gives the getter/setter pairs
 * a slide interpolates for that layout. selectorRowOf goes the other way, finding the first row
 * whose command matches a cell, with the 0F and 20 forms told apart by their level. All four work
 * from the one constant table.
 */
#include "tracker_editing/command_selector.h"

#include "model/command_numbers.h"

#include <algorithm>

namespace sx {

namespace {

using P = SelectorParameter;
// Empty label and range 0..0, so encodeSelection clamps an absent second parameter to 0.
constexpr P kNone{};

// Layouts by kind: 0 puts the first parameter in level high and the second in level low, or with
// 0x10 both as one level value first × 256 + second; 1 uses level high alone; 2 has no parameters
// and keeps only the row's fixed bytes; 3 and 4 pack two nibbles into level high or level low; 5
// is a signed speed, up in level high's high nibble and down in its low one; 6 is the whole level;
// 7 the level in 1/16 steps; 8 a 12-bit and a 4-bit value.
constexpr SelectorRow kRows[] = {
    {"[00] No Command/Arpeggio",
     cmd::Arpeggio,
     0,
     0,
     0x04,
     {P{"Second Arpeggio Note: ", 0, 15}, P{"Third Arpeggio Note: ", 0, 15}}},
    {"[01] Pitch Slide Up",
     cmd::PitchSlideUp,
     0,
     0,
     0x10,
     {P{"Coarse Slide Speed: ", 0, 255}, P{"Fine Slide Speed: ", 0, 255}}},
    {"[02] Pitch Slide Down",
     cmd::PitchSlideDown,
     0,
     0,
     0x10,
     {P{"Coarse Slide Speed: ", 0, 255}, P{"Fine Slide Speed: ", 0, 255}}},
    {"[03] Portamento",
     cmd::Portamento,
     0,
     0,
     0x10,
     {P{"Coarse Slide Speed: ", 0, 255}, P{"Fine Slide Speed: ", 0, 255}}},
    {"[04] Vibrato (deeper)",
     cmd::VibratoDeeper,
     0,
     0,
     0x03,
     {P{"Vibrato Speed: ", 0, 15}, P{"Vibrato Depth: ", 0, 15}}},
    {"[14] Vibrato (shallower)",
     cmd::VibratoShallower,
     0,
     0,
     0x03,
     {P{"Vibrato Speed: ", 0, 15}, P{"Vibrato Depth: ", 0, 15}}},
    {"[05] Volume Slide + Portamento",
     cmd::VolumeSlidePortamento,
     0,
     0,
     0x05,
     {P{"Volume Slide Speed: ", -15, 15}, kNone}},
    {"[06] Volume Slide + Vibrato",
     cmd::VolumeSlideVibrato,
     0,
     0,
     0x05,
     {P{"Volume Slide Speed: ", -15, 15}, kNone}},
    {"[07] Tremolo",
     cmd::Tremolo,
     0,
     0,
     0x03,
     {P{"Tremolo Speed: ", 0, 15}, P{"Tremolo Depth: ", 0, 15}}},
    {"[08] Set Hold/Decay",
     cmd::SetHoldDecay,
     0,
     0,
     0x03,
     {P{"Decay: ", 0, 15}, P{"Hold: ", 0, 15}}},
    {"[09] Set Ticks Per Line",
     cmd::SetTicksPerLine,
     0,
     0,
     0x01,
     {P{"Ticks Per Line: ", 1, 31}, kNone}},
    {"[0B] Position Jump", cmd::PositionJump, 0, 0, 0x01, {P{"Destination Pos: ", 0, 255}, kNone}},
    {"[0C] Set Volume", cmd::SetVolume, 0, 0, 0x01, {P{"Volume: ", 0, 127}, kNone}},
    {"[0D] Volume Slide", cmd::VolumeSlide, 0, 0, 0x05, {P{"Slide Speed: ", -15, 15}, kNone}},
    {"[0E] Synth Waveform Seq. Pos",
     cmd::SynthWaveformPosition,
     0,
     0,
     0x01,
     {P{"Seq. Position: ", 0, 255}, kNone}},
    {"[0F00] Block Break", cmd::PlayingSpeed, cmd::speed::BlockBreak, 0, 0x02, {}},
    {"[0F] Set Playing Speed",
     cmd::PlayingSpeed,
     0,
     0,
     0x01,
     {P{"Playing Speed: ", 11, 240}, kNone}},
    {"[0FF1] Play Note Twice", cmd::PlayingSpeed, cmd::speed::PlayNoteTwice, 0, 0x02, {}},
    {"[0FF2] Delay Note 3 Ticks", cmd::PlayingSpeed, cmd::speed::DelayNoteThreeTicks, 0, 0x02, {}},
    {"[0FF3] Play Note 3 Times", cmd::PlayingSpeed, cmd::speed::PlayNoteThreeTimes, 0, 0x02, {}},
    {"[0FF4] Triole Start", cmd::PlayingSpeed, cmd::speed::TrioleStart, 0, 0x02, {}},
    {"[0FF5] Triole End", cmd::PlayingSpeed, cmd::speed::TrioleEnd, 0, 0x02, {}},
    {"[0FFD] Change Pitch", cmd::PlayingSpeed, cmd::speed::ChangePitch, 0, 0x02, {}},
    {"[0FFE] Stop Playing", cmd::PlayingSpeed, cmd::speed::StopPlaying, 0, 0x02, {}},
    {"[0FFF] Kill Note", cmd::PlayingSpeed, cmd::speed::KillNote, 0, 0x02, {}},
    {"[11] Fine Pitch Slide Up",
     cmd::FinePitchSlideUp,
     0,
     0,
     0x01,
     {P{"Slide Speed: ", 0, 255}, kNone}},
    {"[12] Fine Pitch Slide Down",
     cmd::FinePitchSlideDown,
     0,
     0,
     0x01,
     {P{"Slide Speed: ", 0, 255}, kNone}},
    {"[15] Set Finetune", cmd::SetFinetune, 0, 0, 0x01, {P{"Finetune: ", -8, 7}, kNone}},
    {"[16] Block Loop", cmd::BlockLoop, 0, 0, 0x01, {P{"Times to Repeat: ", 0, 255}, kNone}},
    {"[18] Set Volume to Zero",
     cmd::SetVolumeToZero,
     0,
     0,
     0x01,
     {P{"Tick Count: ", 0, 255}, kNone}},
    {"[19] Set Initial Sample Offset",
     cmd::InitialSampleOffset,
     0,
     0,
     0x06,
     {P{"Offset (* 256 bytes): ", 0, 32767}, kNone}},
    {"[1A] Fine Volume Slide Up",
     cmd::FineVolumeSlideUp,
     0,
     0,
     0x07,
     {P{"Slide Speed: ", 0, 4095}, kNone}},
    {"[1B] Fine Volume Slide Down",
     cmd::FineVolumeSlideDown,
     0,
     0,
     0x07,
     {P{"Slide Speed: ", 0, 4095}, kNone}},
    {"[1D] Next Block in Sequence",
     cmd::NextBlock,
     0,
     0,
     0x01,
     {P{"Line Number to Jump To: ", 0, 255}, kNone}},
    {"[1E] Block Delay", cmd::BlockDelay, 0, 0, 0x01, {P{"Times to Repeat Line: ", 0, 255}, kNone}},
    {"[1F] Note Delay/Retrigger",
     cmd::NoteDelayRetrigger,
     0,
     0,
     0x03,
     {P{"Delay (Ticks): ", 0, 15}, P{"Retrig (Ticks): ", 0, 15}}},
    {"[2000] Play Sample Backwards", cmd::SampleOffset, 0, 0, 0x02, {}},
    {"[20] Set Sample Offset",
     cmd::SampleOffset,
     0,
     0,
     0x26,
     {P{"Offset (frames): ", -32768, 32767}, kNone}},
    {"[21] Constant Pitch Slide Up",
     cmd::ConstantPitchSlideUp,
     0,
     0,
     0x01,
     {P{"Slide Speed: ", 0, 255}, kNone}},
    {"[22] Constant Pitch Slide Down",
     cmd::ConstantPitchSlideDown,
     0,
     0,
     0x01,
     {P{"Slide Speed: ", 0, 255}, kNone}},
    {"[23] Filter Sweep",
     cmd::FilterSweep,
     0,
     0,
     0x00,
     {P{"Dest. Cutoff Freq (* 256): ", 0, 255}, P{"Speed: ", 0, 255}}},
    {"[24] Set Filter Cutoff Freq",
     cmd::FilterCutoff,
     0,
     0,
     0x06,
     {P{"Cutoff Frequency (Hz): ", 0, 32767}, kNone}},
    {"[25] Set Filter Type/Resonance",
     cmd::FilterTypeResonance,
     0,
     0,
     0x08,
     {P{"Resonance: ", 0, 4095}, P{"Type (keep=0/LP=1/HP=2): ", 0, 2}}},
    {"[29] Set Relative Sample Offset",
     cmd::RelativeSampleOffset,
     0,
     0,
     0x00,
     {P{"Offset (* divisor): ", 0, 255}, P{"Divisor of sample length: ", 0, 255}}},
    {"[2E] Track Pan", cmd::TrackPan, 0, 0, 0x01, {P{"Pan Position: ", -16, 16}, kNone}},
    {"[26] Set Track Volume",
     cmd::SetTrackVolume,
     0,
     0,
     0x01,
     {P{"Track Volume (40 = full): ", 0, 255}, kNone}},
    {"[27] Track Volume Slide",
     cmd::TrackVolumeSlide,
     0,
     0,
     0x00,
     {P{"Slide Speed: ", -128, 127}, P{"Fine (on tick 0 only): ", 0, 1}}},
    {"[28] Set Master Volume",
     cmd::SetMasterVolume,
     0,
     0,
     0x01,
     {P{"Master Volume (half steps, 80 = full): ", 0, 128}, kNone}},
    {"[2A] Master Volume Slide",
     cmd::MasterVolumeSlide,
     0,
     0,
     0x00,
     {P{"Slide Speed (half steps): ", -128, 127}, P{"Fine (on tick 0 only): ", 0, 1}}},
    {"[2B] Pan Slide",
     cmd::PanSlide,
     0,
     0,
     0x00,
     {P{"Slide Speed (1/8 pan step): ", -128, 127}, P{"Fine (on tick 0 only): ", 0, 1}}},
    {"[2C] Tremor", cmd::Tremor, 0, 0, 0x00, {P{"Ticks On: ", 0, 255}, P{"Ticks Off: ", 0, 255}}},
    {"[2D] Retrigger with Volume Change",
     cmd::RetriggerVolume,
     0,
     0,
     0x00,
     {P{"Retrig (Ticks): ", 0, 255}, P{"Volume Change (0..F): ", 0, 15}}},
    {"[2F] Panbrello",
     cmd::Panbrello,
     0,
     0,
     0x03,
     {P{"Panbrello Speed: ", 0, 15}, P{"Panbrello Depth: ", 0, 15}}},
    {"[30] Fine Vibrato",
     cmd::FineVibrato,
     0,
     0,
     0x03,
     {P{"Vibrato Speed: ", 0, 15}, P{"Vibrato Depth: ", 0, 15}}},
    {"[40] Waveform Control",
     cmd::WaveformControl,
     0,
     0,
     0x00,
     {P{"Vibrato=0/Tremolo=1/Panbrello=2/Glissando=3: ", 0, 3}, P{"Waveform: ", 0, 7}}},
    {"[41] New Note Action", cmd::NoteAction, 0, 0, 0x01, {P{"Action: ", 0, 12}, kNone}},
    {"[42] Release Note", cmd::ReleaseNote, 0, 0, 0x01, {P{"Tick: ", 0, 255}, kNone}},
    {"[43] Set Envelope Position",
     cmd::EnvelopePosition,
     0,
     0,
     0x06,
     {P{"Envelope Tick: ", 0, 65535}, kNone}},
    {"[44] Note Filter Cutoff",
     cmd::NoteFilterCutoff,
     0,
     0,
     0x01,
     {P{"Cutoff (7F = open): ", 0, 127}, kNone}},
    {"[45] Note Filter Resonance",
     cmd::NoteFilterResonance,
     0,
     0,
     0x01,
     {P{"Resonance: ", 0, 127}, kNone}},
};
// Keeps the table at the 60 rows the header describes.
static_assert(std::size(kRows) == 60);

std::uint16_t level(const CommandCell& cell) {
    return cell.argument();
}

// The fields of each layout.
int getHigh(const CommandCell& c) {
    return c.levelHigh;
}
void setHigh(CommandCell& c, int v) {
    c.levelHigh = static_cast<std::uint8_t>(v);
}
// Reads level high as a signed byte, so 0xFF gives -1; setHigh's cast wraps -1 back to 0xFF, which
// is why the signed tables share that setter.
int getHighSigned(const CommandCell& c) {
    return static_cast<std::int8_t>(c.levelHigh);
}
int getLow(const CommandCell& c) {
    return c.levelLow;
}
void setLow(CommandCell& c, int v) {
    c.levelLow = static_cast<std::uint8_t>(v);
}
int getLevel(const CommandCell& c) {
    return level(c);
}
// Reads the whole level as signed 16 bits: 0xFFFF gives -1.
int getLevelSigned(const CommandCell& c) {
    return static_cast<std::int16_t>(level(c));
}
void setLevel(CommandCell& c, int v) {
    c.setArgument(static_cast<std::uint16_t>(v));
}
// Clears the low seven bits of whatever is given: 0x1234 becomes 0x1200, while 0x1280 stays
// 0x1280.
void setLevelCoarse(CommandCell& c, int v) {
    c.setArgument(static_cast<std::uint16_t>(v & ~0x7F));
}
int getHighNibbleHigh(const CommandCell& c) {
    return c.levelHigh >> 4;
}
// The nibble setters mask the value to four bits, so 17 is stored as 1, and keep the other nibble
// of the byte.
void setHighNibbleHigh(CommandCell& c, int v) {
    c.levelHigh = static_cast<std::uint8_t>((c.levelHigh & 0x0F) | ((v & 15) << 4));
}
int getLowNibbleHigh(const CommandCell& c) {
    return c.levelHigh & 15;
}
void setLowNibbleHigh(CommandCell& c, int v) {
    c.levelHigh = static_cast<std::uint8_t>((c.levelHigh & 0xF0) | (v & 15));
}
int getHighNibbleLow(const CommandCell& c) {
    return c.levelLow >> 4;
}
void setHighNibbleLow(CommandCell& c, int v) {
    c.levelLow = static_cast<std::uint8_t>((c.levelLow & 0x0F) | ((v & 15) << 4));
}
int getLowNibbleLow(const CommandCell& c) {
    return c.levelLow & 15;
}
void setLowNibbleLow(CommandCell& c, int v) {
    c.levelLow = static_cast<std::uint8_t>((c.levelLow & 0xF0) | (v & 15));
}
int getUpper12(const CommandCell& c) {
    return level(c) >> 4;
}
// Keeps the low nibble and puts v's low 12 bits above it: level 0x0005 with v = 0x123 becomes
// 0x1235.
void setUpper12(CommandCell& c, int v) {
    c.setArgument(static_cast<std::uint16_t>((level(c) & 0x0F) | ((v & 0xFFF) << 4)));
}
int getLow4(const CommandCell& c) {
    return level(c) & 0x0F;
}
void setLow4(CommandCell& c, int v) {
    c.setArgument(static_cast<std::uint16_t>((level(c) & 0xFFF0) | (v & 0x0F)));
}

// One table per layout shape; each getter gives the value a slide starts from and the setter
// writes the interpolated value back. The signed tables differ only in the getter.
constexpr SlideField kBytes[] = {{getHigh, setHigh}, {getLow, setLow}};
constexpr SlideField kBytesSigned[] = {{getHighSigned, setHigh}, {getLow, setLow}};
constexpr SlideField kWhole[] = {{getLevel, setLevel}};
constexpr SlideField kWholeSigned[] = {{getLevelSigned, setLevel}};
constexpr SlideField kHigh[] = {{getHigh, setHigh}};
constexpr SlideField kHighSigned[] = {{getHighSigned, setHigh}};
constexpr SlideField kHighNibbles[] = {{getHighNibbleHigh, setHighNibbleHigh},
                                       {getLowNibbleHigh, setLowNibbleHigh}};
constexpr SlideField kLowNibbles[] = {{getHighNibbleLow, setHighNibbleLow},
                                      {getLowNibbleLow, setLowNibbleLow}};
constexpr SlideField kCoarse[] = {{getLevel, setLevelCoarse}};
constexpr SlideField kTwelveAndFour[] = {{getUpper12, setUpper12}, {getLow4, setLow4}};

// A row counts as signed when its first parameter may go below zero, as Track Volume Slide does
// with -128..127.
bool signedFirst(const SelectorRow& row) {
    return row.parameters[0].minimum < 0;
}

} // namespace

std::span<const SelectorRow> selectorRows() {
    return kRows;
}

std::span<const SlideField> slideFields(const SelectorRow& row) {
    // Layout 2 rows fall to the default and get an empty span, having no parameter to slide.
    switch (row.layout()) {
    case 0:
        // The 0x10 rows slide the level as one value rather than as two bytes.
        if (row.kind & 0x10) return kWhole;
        return signedFirst(row) ? std::span<const SlideField>(kBytesSigned) : kBytes;
    case 1:
        return signedFirst(row) ? std::span<const SlideField>(kHighSigned) : kHigh;
    case 3:
    // Layout 5 slides the two nibbles of level high apart, not the single signed speed that
    // encodeSelection writes.
    case 5:
        return kHighNibbles;
    case 4:
        return kLowNibbles;
    case 6:
        return signedFirst(row) ? std::span<const SlideField>(kWholeSigned) : kWhole;
    case 7:
        // Layout 7 slides the whole level and clears its low seven bits on each write.
        return kCoarse;
    case 8:
        return kTwelveAndFour;
    default:
        return {};
    }
}

CommandCell encodeSelection(const SelectorRow& row, int first, int second) {
    first = std::clamp(first, row.parameters[0].minimum, row.parameters[0].maximum);
    second = std::clamp(second, row.parameters[1].minimum, row.parameters[1].maximum);
    // Starts from the row's fixed bytes, so a layout that writes one byte leaves the other as the
    // row gives it, and layout 2 returns them untouched.
    CommandCell cell{row.command, row.levelHigh, row.levelLow, 0};
    switch (row.layout()) {
    case 0:
        if (row.kind & 0x10) {
            cell.setArgument(static_cast<std::uint16_t>(first * 256 + second));
        } else {
            // A negative first value wraps into the byte: Track Volume Slide -1 stores 0xFF.
            cell.levelHigh = static_cast<std::uint8_t>(first);
            cell.levelLow = static_cast<std::uint8_t>(second);
        }
        break;
    case 1:
        cell.levelHigh = static_cast<std::uint8_t>(first);
        break;
    case 3:
        // Both parts are clamped to 0..15, so the nibbles never overlap: speed 3 and depth 5 give
        // 0x35.
        cell.levelHigh = static_cast<std::uint8_t>(first << 4 | second);
        break;
    case 4:
        cell.levelLow = static_cast<std::uint8_t>(first << 4 | second);
        break;
    case 5: // up in the high nibble, down in the low one
        // Volume slide speed 5 gives 0x50, -3 gives 0x03 and 0 gives 0x00.
        cell.levelHigh = static_cast<std::uint8_t>(first >= 0 ? first << 4 : -first);
        break;
    case 6:
        // Signed rows wrap here: a sample offset of -1 gives 0xFFFF.
        cell.setArgument(static_cast<std::uint16_t>(first));
        break;
    case 7: // 1/16 steps: the level's high byte is the whole part
        // First 20 gives 0x140, cut to 0x100; first 24 gives 0x180, kept whole. A level of 0x100
        // decodes as 16.
        cell.setArgument(static_cast<std::uint16_t>((first << 4) & ~0x7F));
        break;
    case 8:
        cell.setArgument(static_cast<std::uint16_t>(first << 4 | second));
        break;
    default:
        break;
    }
    return cell;
}

std::array<int, 2> decodeSelection(const SelectorRow& row, const CommandCell& cell) {
    switch (row.layout()) {
    case 0:
        if (row.kind & 0x10) return {cell.levelHigh, cell.levelLow};
        // The signed cast turns 0xFF back into -1 for rows whose first range starts below zero.
        return {signedFirst(row) ? static_cast<std::int8_t>(cell.levelHigh) : cell.levelHigh,
                cell.levelLow};
    case 1:
        return {signedFirst(row) ? static_cast<std::int8_t>(cell.levelHigh) : cell.levelHigh, 0};
    case 3:
        return {cell.levelHigh >> 4, cell.levelHigh & 15};
    case 4:
        return {cell.levelLow >> 4, cell.levelLow & 15};
    case 5:
        // A non-zero high nibble is an upward speed, otherwise the low nibble is read as downward:
        // 0x50 gives 5, 0x03 gives -3, and 0x53 gives 5.
        return {(cell.levelHigh >> 4) != 0 ? cell.levelHigh >> 4 : -(cell.levelHigh & 15), 0};
    case 6:
        // Casting through int16 turns 0xFFFF back into -1 for the signed offset, while the
        // 0..65535 envelope tick stays unsigned.
        return {signedFirst(row) ? static_cast<std::int16_t>(cell.argument()) : cell.argument(), 0};
    case 7:
        return {cell.argument() >> 4, 0};
    case 8:
        return {cell.argument() >> 4, cell.argument() & 15};
    default:
        return {0, 0};
    }
}

// Walks the table in order and returns the first row with the cell's command; a command no row has
// gives -1.
int selectorRowOf(const CommandCell& cell) {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const SelectorRow& row = kRows[i];
        if (row.command != cell.command) continue;
        if (row.command == cmd::PlayingSpeed) {
            // A level high of 0 or above LastTempo is one of the fixed 0F forms and matches only
            // the layout-2 row with the same level high, so such a value without a row of its own
            // gives -1. Any other level high is a tempo and goes to the Set Playing Speed row.
            const bool special = cell.levelHigh == 0 || cell.levelHigh > cmd::speed::LastTempo;
            if (row.layout() == 2 && special && row.levelHigh == cell.levelHigh) return int(i);
            if (row.layout() != 2 && !special) return int(i);
            continue;
        }
        if (row.command == cmd::SampleOffset) {
            // Command 20 with a zero level picks the layout-2 Play Sample Backwards row, any other
            // level the Set Sample Offset row.
            if ((row.layout() == 2) == (cell.argument() == 0)) return int(i);
            continue;
        }
        return int(i);
    }
    return -1;
}

} // namespace sx
