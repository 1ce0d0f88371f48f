#include "module_export/fixed_rate_notes.h"

#include "module_export/resampling.h"

#include "files/note_rates.h"
#include "model/module.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace sx {

namespace {

constexpr double kOversampling = 4;

// The rate a note plays a slot at, when it is a fixed one.
std::optional<std::uint32_t> fixedRate(const Instrument& instrument, std::uint8_t note) {
    switch (note) {
    case note::Default:
        return instrument.effectiveRate();
    case note::Rate11k:
        return 11025;
    case note::Rate22k:
        return 22050;
    case note::Rate44k:
        return 44100;
    default:
        return std::nullopt;
    }
}

struct SlotUse {
    bool pitched = false;
    bool unknownSlot = false; // a fixed-rate note whose slot the block does not name
    std::optional<std::uint32_t> rate;
    bool severalRates = false;
    bool offsets = false; // sample offset commands would move with the resampling
};

// The slot a note cell plays, as far as its block tells.
int slotOf(const Block& block, int line, int track) {
    const std::uint8_t number = block.lastInstrumentAtOrAbove(line, track);
    return number >= 1 && number <= Module::kSlots ? number - 1 : -1;
}

bool movesInSample(std::uint8_t command) {
    return command == cmd::InitialSampleOffset || command == cmd::SampleOffset ||
           command == cmd::RelativeSampleOffset;
}

std::unique_ptr<SampleData> heldResample(const SampleData& source, double ratio) {
    // Value k of the new sample holds the source's value where our mixer
    // would read it: a quarter frame past the middle of k, which keeps the
    // frames read at whole and half steps (the usual rates) exact.
    const auto frames = static_cast<std::uint32_t>(std::floor(source.length() * ratio));
    auto out = std::make_unique<SampleData>(frames, source.stereo(), source.sixteenBit());
    for (std::uint32_t k = 0; k < frames; ++k) {
        const auto from = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(std::floor((k + 0.5) / ratio + 0.25)), source.length() - 1);
        for (int channel = 0; channel < (source.stereo() ? 2 : 1); ++channel)
            out->setValue(k, channel, source.value(from, channel));
    }
    return out;
}

} // namespace

std::size_t retuneFixedRateSlots(Module& module) {
    Song& song = module.currentSong();
    std::array<SlotUse, Module::kSlots> uses{};
    for (const Block& block : song.blocks())
        for (int line = 0; line < block.lines(); ++line)
            for (int track = 0; track < block.tracks(); ++track) {
                const NoteCell& cell = block.note(line, track);
                const int slot = slotOf(block, line, track);
                if (slot < 0) continue;
                SlotUse& use = uses[static_cast<std::size_t>(slot)];
                for (int page = 0; page < block.pages(); ++page)
                    use.offsets =
                        use.offsets || movesInSample(block.command(line, track, page).command);
                if (cell.note == 0 || cell.note == note::Off) continue;
                const auto rate = fixedRate(module.instrument(slot), cell.note);
                if (!rate) {
                    use.pitched = use.pitched || cell.note <= note::LastPitch;
                    continue;
                }
                if (use.rate && *use.rate != *rate) use.severalRates = true;
                use.rate = rate;
            }
    // A fixed-rate note without an instrument above it in its block plays
    // whatever came before: its slot is not certain.
    for (const Block& block : song.blocks())
        for (int line = 0; line < block.lines(); ++line)
            for (int track = 0; track < block.tracks(); ++track)
                if (slotOf(block, line, track) < 0 &&
                    block.note(line, track).note > note::LastPitch &&
                    block.note(line, track).note != note::Off)
                    for (SlotUse& use : uses)
                        use.unknownSlot = true;

    std::size_t retuned = 0;
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const SlotUse& use = uses[static_cast<std::size_t>(slot)];
        const SampleData* data = module.sampleData(slot);
        if (!use.rate || use.pitched || use.severalRates || use.unknownSlot || use.offsets ||
            data == nullptr || data->isSynthSound() || data->length() == 0)
            continue;
        const std::optional<TableTuning> tuning = tuningNearRate(*use.rate * kOversampling);
        if (!tuning) continue;
        const int index = tuning->index, finetune = tuning->finetune;
        const int note = index + 1 - song.playTranspose();
        if (note < 1 || note > note::LastPitch) continue;
        const double ratio = static_cast<double>(pitchTableRate(index, finetune)) / *use.rate;
        Instrument& instrument = module.instrument(slot);
        const std::uint32_t loopStart = instrument.loopStart(),
                            loopLength = instrument.loopLength();
        module.setSampleData(slot, heldResample(*data, ratio));
        instrument.setLoopStartRaw(static_cast<std::uint32_t>(std::lround(loopStart * ratio)));
        instrument.setLoopLengthRaw(static_cast<std::uint32_t>(std::lround(loopLength * ratio)));
        instrument.setTranspose(0);
        instrument.setFinetune(finetune);
        for (std::size_t b = 0; b < song.blockCount(); ++b) {
            Block& block = *song.block(b);
            for (int line = 0; line < block.lines(); ++line)
                for (int track = 0; track < block.tracks(); ++track) {
                    NoteCell& cell = block.note(line, track);
                    if (cell.note > note::LastPitch && cell.note != note::Off &&
                        slotOf(block, line, track) == slot)
                        cell.note = static_cast<std::uint8_t>(note);
                }
        }
        ++retuned;
    }
    return retuned;
}

} // namespace sx
