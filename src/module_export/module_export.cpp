/*
 * Builds an export from a copy of the module. withSynthsRecorded first tries recordSynthTracks.
 * When that returns false, it records each synth slot the song's notes name as a sample of one
 * note: the note that slot plays most often. It then resets that slot's instrument settings and
 * reports each recording. Both paths end by retuning fixed-rate slots. prepareModuleExport writes
 * the copy and puts the writer's losses after the recording's report. It maps the writer's block
 * indexes back through origins.
 */
#include "module_export/module_export.h"

#include "app/errors.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "module_export/fixed_rate_notes.h"
#include "module_export/synth_render.h"
#include "module_export/track_stems.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace sx {

namespace {

// The note each slot is played at most often in the song (37, "C-4", for
// a slot it never plays).
std::array<int, Module::kSlots> commonNotes(const Song& song) {
    // For each slot, a map from note to count; the map is ordered, so counts are visited from the
    // lowest note up.
    std::array<std::map<int, int>, Module::kSlots> counts;
    for (const Block& block : song.blocks())
        for (int track = 0; track < block.tracks(); ++track) {
            // The instrument is carried down each track but starts at 0 in every block, so a note
            // with no instrument above it in its block is not counted.
            std::uint8_t instrument = 0;
            for (int line = 0; line < block.lines(); ++line) {
                const NoteCell& cell = block.note(line, track);
                if (cell.instrument != 0) instrument = cell.instrument;
                // Only pitched notes count, and instrument number n goes to slot n − 1.
                if (cell.note >= 1 && cell.note <= note::LastPitch && instrument >= 1 &&
                    instrument <= Module::kSlots)
                    ++counts[instrument - 1u][cell.note];
            }
        }
    std::array<int, Module::kSlots> notes{};
    for (std::size_t slot = 0; slot < notes.size(); ++slot) {
        int most = 0;
        notes[slot] = 37;
        // Only a strictly greater count replaces, so ties go to the lower note: counts {25: 3, 37:
        // 3, 40: 1} give 25.
        for (const auto& [value, count] : counts[slot])
            if (count > most) {
                most = count;
                notes[slot] = value;
            }
    }
    return notes;
}

} // namespace

std::unique_ptr<Module> withSynthsRecorded(const Module& module, TrackerFormat format,
                                           ExportReport& report, std::vector<std::size_t>& origins,
                                           const std::function<bool()>& cancelled) {
    std::unique_ptr<Module> copy = module.copy();
    // Whole tracks where the instruments allow, else note by note.
    if (recordSynthTracks(*copy, format, report, cancelled, origins)) {
        // Retuning runs after recording, so slots that now hold recorded samples instead of synth
        // sounds can be retuned too.
        retuneFixedRateSlots(*copy);
        return copy;
    }
    const Song& song = copy->currentSong();
    const std::array<bool, Module::kSlots> named = copy->slotsNamedByNotes(&song);
    const std::array<int, Module::kSlots> notes = commonNotes(song);
    // Losses from recording are placed by song only, with no block, line or track.
    const LossPlace where{module.currentSongIndex(), std::nullopt, std::nullopt, std::nullopt};
    const std::string formatName(trackerFormatName(format));
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const SampleData* data = copy->sampleData(slot);
        if (data == nullptr || !data->isSynthSound()) continue;
        // Cancellation is asked once per synth slot, before its recording.
        if (cancelled && cancelled()) throw SX_Error_Cancel{};
        // Read while the slot still holds the SynthSound, before setSampleData below replaces it.
        const bool hybrid = static_cast<const SynthSound&>(*data).isHybrid();
        Instrument& instrument = copy->instrument(slot);
        if (!named[static_cast<std::size_t>(slot)]) {
            // Played by no note of the song: its name is kept, its sound is not.
            copy->setSampleData(slot, nullptr);
            continue;
        }
        // MOD has no transpose: its samples play their note at its own rate,
        // recorded at a quarter of the usual rate.
        SynthRenderSettings settings;
        if (format == TrackerFormat::Mod) {
            settings.transpose = 0;
            settings.frequencyChoice = 0;
        }
        std::optional<RenderedSound> rendered =
            renderSynthNote(*copy, slot, song, notes[static_cast<std::size_t>(slot)], settings);
        // A failed render drops the sound, as for an unplayed slot, and adds nothing to the
        // report.
        if (!rendered) {
            copy->setSampleData(slot, nullptr);
            continue;
        }
        // The length is taken before the move, since rendered->sample is empty afterwards.
        const std::uint32_t length = rendered->sample->length();
        copy->setSampleData(slot, std::move(rendered->sample));
        instrument.setTranspose(rendered->transpose);
        instrument.setFinetune(rendered->finetune);
        // Hold, decay and ping-pong are cleared, so these instrument settings do not shape the
        // recorded sample any further.
        instrument.setHold(0);
        instrument.setDecay(0);
        instrument.setFlag(instflag::PingPong, false);
        if (rendered->loopStart) {
            instrument.setLoopStartRaw(*rendered->loopStart);
            // The loop runs to the end of the recording: a length of 5000 with loopStart 3000
            // gives a loop length of 2000.
            instrument.setLoopLengthRaw(length - *rendered->loopStart);
            instrument.setFlag(instflag::Loop, true);
        } else {
            instrument.clearLoop();
        }
        std::string text =
            instrumentText(slot) + ": a " + (hybrid ? "hybrid" : "synthsound") + ", which " +
            formatName + " cannot hold, recorded as a sample of one note (" +
            noteText(static_cast<std::uint8_t>(notes[static_cast<std::size_t>(slot)])) + ")";
        if (rendered->sustains) text += " that loops its end";
        report.add(where, text);
        // The level drop is reported only above half a decibel: 0.4 dB is not reported, and 2.6 dB
        // is reported as 3.
        if (rendered->softerDb > 0.5)
            report.add(where,
                       instrumentText(slot) + ": recorded " +
                           std::to_string(static_cast<int>(std::lround(rendered->softerDb))) +
                           " dB softer, to stay within full scale");
    }
    retuneFixedRateSlots(*copy);
    return copy;
}

ModuleExport prepareModuleExport(const Module& module, TrackerFormat format,
                                 const std::function<bool()>& cancelled) {
    ExportReport recorded;
    std::vector<std::size_t> origins;
    // origins, filled while recording, maps each block of the copy's song to the user's block.
    const std::unique_ptr<Module> ready =
        withSynthsRecorded(module, format, recorded, origins, cancelled);
    ModuleExport out;
    out.file = writeTrackerModule(*ready, format);
    // What the recording changed comes first, then what the writer lost,
    // in the blocks of the song as the user has it.
    ExportReport report = std::move(recorded);
    // Each item is a copy, and its block is remapped only for the current song and within origins:
    // block 2 with origins {0, 0, 1} becomes 1.
    for (LostItem item : out.file.report.items()) {
        if (item.place.block && item.place.song == module.currentSongIndex() &&
            *item.place.block < origins.size())
            item.place.block = origins[*item.place.block];
        report.merge(item);
    }
    out.file.report = std::move(report);
    return out;
}

} // namespace sx
