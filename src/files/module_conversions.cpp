/*
 * Rewrites a loaded module in place so that data from older files means what it meant then.
 * fixBlockVolumes walks each page of a block as one flat run of command cells and rescales
 * SetVolume levels. The other two conversions are ModuleVisitor subclasses that walkModule drives
 * through the song, notes and commands. ThreeOctaveConverter records every slot's kind and
 * transpose in its constructor, before the walk, so onNote reads only those arrays and the base's
 * currentInstrument.
 */
#include "files/module_conversions.h"

#include "files/module_format.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "model/module_visitor.h"
#include "model/synth_sound.h"

#include <algorithm>
#include <array>

namespace sx {

// A nonzero levelLow is moved into levelHigh as it is. Otherwise levelHigh is read as two decimal
// digits (or as hex) and mapped to v*2-1. For example, decimal 0x64 gives 64 and then 127, and
// 0x32 gives 32 and then 63. 0x99 gives 99, which is capped to 64 and so becomes 127. A level of 0
// stays 0.
void fixBlockVolumes(Block& block, bool hexVolumes) {
    const std::size_t cells =
        static_cast<std::size_t>(block.lines()) * static_cast<std::size_t>(block.tracks());
    for (int page = 0; page < block.pages(); ++page) {
        // A page's cells lie line by line in one run.
        CommandCell* cell = &block.command(0, 0, page);
        for (std::size_t i = 0; i < cells; ++i, ++cell) {
            if (cell->command != cmd::SetVolume) continue;
            if (cell->levelLow != 0) {
                cell->levelHigh = cell->levelLow;
                cell->levelLow = 0;
                continue;
            }
            int v = cell->levelHigh;
            if (v == 0) continue;
            if (!hexVolumes) v = (v >> 4) * 10 + (v & 15);
            v = std::min(v, 64); // with hexadecimal volumes too: 127 at most
            cell->levelHigh = static_cast<std::uint8_t>(v * 2 - 1);
        }
    }
}

namespace {

enum class OldKind { None, PureSynth, Sample, Midi };

// A slot is Midi when its instrument says so, whatever its data. With no data it is None, a synth
// sound of length zero is PureSynth, and any other data is Sample.
class ThreeOctaveConverter final : public ModuleVisitor {
public:
    ThreeOctaveConverter(const Module& module, bool version0) : version0_(version0) {
        for (int slot = 0; slot < Module::kSlots; ++slot) {
            const Instrument& instrument = module.instrument(slot);
            transpose_[slot] = instrument.transpose();
            const SampleData* data = module.sampleData(slot);
            if (instrument.isMidi()) {
                kinds_[slot] = OldKind::Midi;
            } else if (data == nullptr) {
                kinds_[slot] = OldKind::None;
            } else if (data->isSynthSound() && data->length() == 0) {
                kinds_[slot] = OldKind::PureSynth;
            } else {
                kinds_[slot] = OldKind::Sample;
            }
        }
    }

protected:
    void onSong(Song& song) override {
        song.setFlags(static_cast<std::uint8_t>(song.flags() | songflag::Stereo));
        static constexpr std::array<int, 8> kPans{-16, 16, 16, -16, -16, 16, 16, -16};
        for (int track = 0; track < 8; ++track)
            song.setTrackPan(track, kPans[track]);
    }

    void onNote(NoteCell& cell) override {
        // Notes outside 1..103 and cells played with no valid instrument are left unchanged.
        if (cell.note < 1 || cell.note > 103) return;
        if (currentInstrument < 1 || currentInstrument > Module::kSlots) return;
        const int slot = currentInstrument - 1;
        int note = cell.note;
        switch (kinds_[slot]) {
        case OldKind::None:
        case OldKind::PureSynth:
            return;
        case OldKind::Midi:
            if (version0_) note += 24;
            break;
        case OldKind::Sample:
            // Lower by octaves into the old range (never below the lowest
            // note, so a large transpose cannot loop forever), then up two.
            while (note + transpose_[slot] >= 37 && note - 12 >= 1)
                note -= 12;
            // With transpose 0, note 40 drops to 28 and ends at 52. With transpose 30, note 13
            // stops at 1, because the next step would go below 1, and ends at 25.
            note += 24;
            break;
        }
        cell.note = static_cast<std::uint8_t>(std::min(note, 127));
    }

private:
    bool version0_;
    std::array<OldKind, Module::kSlots> kinds_{};
    std::array<int, Module::kSlots> transpose_{};
};

constexpr std::array<std::uint8_t, 9> kEightChannelTempo{179, 164, 152, 141, 131,
                                                         123, 116, 110, 104};

// Levels 1 to 9 come from the table, so 3 gives 152. Anything else, 0 or 10 and up, gives 99.
int eightChannelTempo(int t) {
    return t >= 1 && t <= 9 ? kEightChannelTempo[t - 1] : 99;
}

class EightChannelConverter final : public ModuleVisitor {
protected:
    void onSong(Song& song) override {
        song.setBpmMode(true);
        song.setLinesPerBeat(4);
        song.setTempo(eightChannelTempo(song.tempo()));
    }
    void onCommand(CommandCell& cell) override {
        // Only levels 1 to 240 are changed; 0 and 241..255 stay as they are.
        if (cell.command == cmd::PlayingSpeed && cell.levelHigh >= 1 && cell.levelHigh <= 240)
            cell.levelHigh = static_cast<std::uint8_t>(eightChannelTempo(cell.levelHigh));
    }
};

} // namespace

// The converter classifies the slots from the module before the walk changes anything.
void convertThreeOctaves(Module& module, bool version0) {
    ThreeOctaveConverter converter(module, version0);
    converter.walkModule(module);
}

void convertEightChannels(Module& module) {
    EightChannelConverter converter;
    converter.walkModule(module);
}

} // namespace sx
