/*
 * Works out which instrument slots a song's notes use and at which pitches, then turns those slots
 * into the numbered instruments of a MOD, XM or IT file. SlotNotes walks the song once in play
 * order, following the instrument last named on each track, and records each slot's lowest and
 * highest pitch index and the tracks it plays on. exportInstruments uses those ranges to choose
 * numbers and transposes. It copies each slot's sample as mono frames with its loop and cuts or
 * converts what the format lacks, reporting each loss. writtenNote then maps a played pitch index
 * to the note to write under the chosen transpose.
 */
#include "files/export/export_slots.h"

#include "files/export/export_report.h"
#include "files/export/song_layout.h"
#include "files/note_rates.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sx {

namespace {

// Pitch indexes run from 0 to 126.
constexpr int kPitchIndexes = 127;
// MOD keeps sample lengths as 16-bit counts of words, so 65535 words give at most 131070 frames.
constexpr std::uint32_t kModMaxFrames = 65535 * 2; // lengths are words
constexpr int kXmEnvelopePoints = 12;
constexpr int kMaxRelativeNote = 95, kMinRelativeNote = -96; // XM's

// The rate's nearest pitch index at a finetune.
int nearestPitchIndex(std::uint32_t rate, int finetune) {
    // Scans all pitch-table rates at this finetune. Because the comparison is strict, the lowest
    // index wins a tie, and a distance of -1 marks that no index has been tried yet.
    int best = 0;
    std::int64_t distance = -1;
    for (int index = 0; index < kPitchIndexes; ++index) {
        const std::int64_t d = std::llabs(std::int64_t{pitchTableRate(index, finetune)} - rate);
        if (distance < 0 || d < distance) {
            distance = d;
            best = index;
        }
    }
    return best;
}

struct NoteLimits {
    int low;
    int high;
};

// The limits are in our note numbering, where 1 is "C-1". The fallback serves only a format
// outside the switch.
NoteLimits noteLimits(TrackerFormat format) {
    switch (format) {
    case TrackerFormat::Mod:
        return {25, 60}; // the Amiga periods 856..113
    case TrackerFormat::Xm:
        return {1, 84}; // XM's notes 13..96
    case TrackerFormat::It:
        return {1, 96}; // IT's notes 24..119
    }
    return {1, 127};
}

std::vector<std::int16_t> monoFrames(const SampleData& data) {
    std::vector<std::int16_t> frames(data.length());
    for (std::uint32_t frame = 0; frame < data.length(); ++frame) {
        // A stereo frame averages both channels, and the integer division truncates toward zero. A
        // mono frame is copied as it is.
        if (data.stereo()) {
            frames[frame] =
                static_cast<std::int16_t>((data.value(frame, 0) + data.value(frame, 1)) / 2);
        } else {
            frames[frame] = data.value(frame, 0);
        }
    }
    return frames;
}

// The transpose that keeps the slot's notes in the format's range, as near
// to `wanted` as can be.
int fittingTranspose(const SlotNotes::Range& range, NoteLimits limits, int wanted) {
    // With no notes played, the instrument's own transpose stands.
    if (range.empty()) return wanted;
    // A written note is pitch index + 1 − transpose (see writtenNote), so the top note fits when
    // transpose ≥ high + 1 − limits.high and the bottom one fits when transpose ≤ low + 1 −
    // limits.low. For XM (1..84) with a range of 20..50 this gives −33..20, so a wanted 0 stays 0.
    const int lowest = range.high + 1 - limits.high; // at least this
    const int highest = range.low + 1 - limits.low;  // at most this
    // If the range is wider than the format, the high end is kept inside and low notes are left to
    // writtenNote's octave folding. A range of 10..100 in XM gives 17 here.
    if (lowest > highest) return lowest;
    return std::clamp(wanted, lowest, highest);
}

} // namespace

SlotNotes::SlotNotes(const Module& module, const Song& song, const SongLayout& layout)
    : module_(module), song_(song) {
    startInstrument_.assign(song.blockCount(), {});
    std::vector<bool> visited(song.blockCount(), false);
    // The instrument last named on each track, carried on from piece to piece in play order.
    std::array<std::uint8_t, 64> current{};
    for (const int order : layout.orders) {
        // Each order indexes a pattern piece, which is a run of lines of one block.
        const PatternPiece& piece = layout.patterns[static_cast<std::size_t>(order)];
        const Block& block = *song.block(piece.block);
        if (piece.firstLine == 0 && !visited[piece.block]) {
            visited[piece.block] = true;
            startInstrument_[piece.block] = current;
        }
        // Tracks beyond 64 are not looked at.
        const int tracks = std::min(block.tracks(), 64);
        for (int line = piece.firstLine; line < piece.firstLine + piece.lines; ++line) {
            for (int track = 0; track < tracks; ++track) {
                const NoteCell& cell = block.note(line, track);
                if (cell.instrument != 0)
                    current[static_cast<std::size_t>(track)] = cell.instrument;
                const std::uint8_t number = current[static_cast<std::size_t>(track)];
                // A cell is skipped when it has no note or no valid instrument is in force. A note
                // with a valid slot still counts toward tracks_ when pitchIndex gives it no index.
                if (cell.note == 0 || number == 0 || number > Module::kSlots) continue;
                const int slot = number - 1;
                if (const auto index = pitchIndex(slot, cell.note)) {
                    Range& range = ranges_[static_cast<std::size_t>(slot)];
                    range.low = std::min(range.low, *index);
                    range.high = std::max(range.high, *index);
                }
                ++tracks_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(track)];
            }
        }
    }
}

int SlotNotes::slotAt(std::size_t block, int line, int track, std::uint8_t instrument) const {
    // An empty instrument field falls back first to the last instrument named at or above this
    // line in the same block and track. It then falls back to the one in force when the block
    // first began. If both give 0, the result is -1.
    if (instrument == 0) {
        const Block* b = song_.block(block);
        if (b != nullptr) instrument = b->lastInstrumentAtOrAbove(line, track);
        if (instrument == 0 && block < startInstrument_.size() && track >= 0 && track < 64)
            instrument = startInstrument_[block][static_cast<std::size_t>(track)];
    }
    return instrument >= 1 && instrument <= Module::kSlots ? instrument - 1 : -1;
}

std::optional<int> SlotNotes::pitchIndex(int slot, std::uint8_t note) const {
    if (slot < 0 || slot >= Module::kSlots) return std::nullopt;
    const Instrument& instrument = module_.instrument(slot);
    if (note >= 1 && note <= note::LastPitch) {
        // A regular note adds the song's and the instrument's transposes and is moved by octaves
        // into 0..127. For example, note 1 with a total transpose of −5 gives −5, which becomes 7.
        int n = note - 1 + song_.playTranspose() + instrument.transpose();
        while (n > 127)
            n -= 12;
        while (n < 0)
            n += 12;
        // After folding, 127 can still occur, but the table ends at 126.
        if (n >= kPitchIndexes) return std::nullopt; // plays at no rate
        return n;
    }
    // The default value and the fixed rates map to the nearest pitch index at the instrument's
    // finetune. Any other value gives none.
    std::uint32_t rate = 0;
    switch (note) {
    case note::Default:
        rate = instrument.effectiveRate();
        break;
    case note::Rate11k:
        rate = 11025;
        break;
    case note::Rate22k:
        rate = 22050;
        break;
    case note::Rate44k:
        rate = 44100;
        break;
    default:
        return std::nullopt;
    }
    return nearestPitchIndex(rate, instrument.finetune());
}

int ExportInstruments::writtenNote(int slot, int pitchIndex, bool* folded) const {
    int transpose = 0;
    // An unwritten slot, or one outside the slot range, uses transpose 0.
    if (slot >= 0 && slot < Module::kSlots) {
        const int number = numberOfSlot[static_cast<std::size_t>(slot)];
        if (number > 0) transpose = numbers[static_cast<std::size_t>(number - 1)].transpose;
    }
    // For example, pitch index 99 with transpose 0 in XM (highest 84) gives note 100, which moves
    // to 88 and then 76, and folded is set.
    int note = pitchIndex + 1 - transpose;
    bool moved = false;
    while (note > highestNote) {
        note -= 12;
        moved = true;
    }
    while (note < lowestNote) {
        note += 12;
        moved = true;
    }
    if (folded != nullptr) *folded = moved;
    return note;
}

std::optional<Envelope> holdDecayEnvelope(int hold, int decay, int volume) {
    if (hold == 0 && decay == 0) return std::nullopt;
    Envelope envelope(EnvelopeKind::Volume);
    // Ticks from the release to silence: the volume falls by 2 × decay a tick.
    const int fall =
        decay == 0 ? 1 : std::max(1, (std::max(volume, 1) + 2 * decay - 1) / (2 * decay));
    std::vector<EnvelopePoint> points;
    if (hold > 0) {
        points = {{0, 64},
                  {static_cast<std::uint16_t>(hold), 64},
                  {static_cast<std::uint16_t>(hold + fall), 0}};
    } else {
        points = {{0, 64}, {static_cast<std::uint16_t>(fall), 0}};
    }
    envelope.setPoints(points);
    envelope.setOn(true);
    // With no hold, the sustain on point 0 keeps full level until the note-off, and only then does
    // the envelope run to silence.
    if (hold == 0) envelope.setSustain({true, 0, 0});
    return envelope;
}

ExportInstruments exportInstruments(const Module& module, std::size_t songIndex,
                                    TrackerFormat format, const SlotNotes& notes,
                                    ExportReport& report) {
    const TrackerLimits limits = trackerLimits(format);
    const NoteLimits range = noteLimits(format);
    const LossPlace where{songIndex, std::nullopt, std::nullopt, std::nullopt};
    ExportInstruments out;
    out.lowestNote = range.low;
    out.highestNote = range.high;

    std::vector<int> used;
    // A slot is written if the song plays it, the module marks it in use, or it has a name.
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        if (!notes.range(slot).empty() || module.slotInUse(slot) ||
            !module.instrument(slot).name().empty())
            used.push_back(slot);
    }
    // If the highest used slot would number beyond the format's limit, the used slots are
    // renumbered 1, 2, … in slot order, which closes the gaps. Otherwise each number is slot + 1.
    // With a limit of 31, used slots 4 and 40 become 1 and 2.
    const bool squeeze = !used.empty() && used.back() >= limits.maxInstruments;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const int slot = used[i];
        const int number = squeeze ? static_cast<int>(i) + 1 : slot + 1;
        // Even after squeezing, slots past the limit's count keep number 0 and are reported.
        if (number > limits.maxInstruments) {
            report.add(where, instrumentText(slot) + ": beyond the " +
                                  std::to_string(limits.maxInstruments) +
                                  " instruments the format holds");
            continue;
        }
        out.numberOfSlot[static_cast<std::size_t>(slot)] = number;
    }
    // The vector is as long as the highest number. Without squeezing, slots 0 and 4 give five
    // entries, and entries 2 to 4 keep slot -1 and no frames.
    int count = 0;
    for (const int number : out.numberOfSlot)
        count = std::max(count, number);
    out.numbers.resize(static_cast<std::size_t>(count));

    const std::string formatName(trackerFormatName(format));
    for (const int slot : used) {
        const int number = out.numberOfSlot[static_cast<std::size_t>(slot)];
        if (number == 0) continue;
        const Instrument& instrument = module.instrument(slot);
        const SampleData* data = module.sampleData(slot);
        ExportInstrument& e = out.numbers[static_cast<std::size_t>(number - 1)];
        const std::string name = instrumentText(slot);
        e.slot = slot;
        e.name = instrument.name();
        // The volume is halved with rounding up and capped at 64, so 127 gives 64, 1 gives 1 and 0
        // gives 0.
        e.volume =
            static_cast<std::uint8_t>(std::min<std::uint32_t>((instrument.volume() + 1) / 2, 64));
        e.finetune = instrument.finetune();
        // MOD gets no transpose. XM's transpose is then kept within its relative-note range.
        e.transpose = format == TrackerFormat::Mod
                          ? 0
                          : fittingTranspose(notes.range(slot), range, instrument.transpose());
        if (format == TrackerFormat::Xm)
            e.transpose = std::clamp(e.transpose, kMinRelativeNote, kMaxRelativeNote);

        // A MIDI instrument keeps its number, name and tuning but gets no frames.
        if (instrument.isMidi()) {
            report.add(where, name + ": a MIDI instrument, which " + formatName + " cannot play");
            continue;
        }
        if (instrument.flag(instflag::Disabled))
            report.add(where, name + ": disabled in Sonorix, plays in " + formatName);
        if (data != nullptr && data->isSynthSound()) {
            // The cast relies on isSynthSound. A hybrid goes on with its sample data.
            const auto& synth = static_cast<const SynthSound&>(*data);
            if (!synth.isHybrid()) {
                report.add(where, name + ": a synthsound, which " + formatName + " cannot hold");
                continue;
            }
            report.add(where, name + ": a hybrid; only its sample is written");
        }
        if (data != nullptr && data->length() > 0) {
            e.frames = monoFrames(*data);
            e.sixteenBit = data->sixteenBit();
            if (data->stereo()) report.add(where, name + ": a stereo sample, mixed to mono");
            if (format == TrackerFormat::Mod && e.sixteenBit)
                report.add(where, name + ": a 16-bit sample, written with 8 bits");
            // MOD frames stay on the full 16-bit scale here; only the flag is cleared.
            if (format == TrackerFormat::Mod) e.sixteenBit = false;
        }
        const auto length = static_cast<std::uint32_t>(e.frames.size());
        // The loop's place and kind are kept when it is off too.
        if (instrument.loopLength() >= 2 && instrument.loopStart() < length) {
            e.loop = instrument.flag(instflag::Loop);
            e.loopStart = instrument.loopStart();
            e.loopLength = std::min(instrument.loopLength(), length - e.loopStart);
        }
        e.pingPong = instrument.flag(instflag::PingPong);
        if (format == TrackerFormat::Mod) {
            if (e.frames.size() > kModMaxFrames) {
                report.add(where, name + ": a sample longer than MOD's 128 KB, cut");
                e.frames.resize(kModMaxFrames);
            }
            // An odd frame count is padded with one zero frame.
            if (e.frames.size() % 2 != 0) e.frames.push_back(0); // lengths are words
            if (e.loop && e.pingPong)
                report.add(where, name + ": a ping-pong loop, which MOD plays forward");
            e.pingPong = false;
        }

        // Envelopes, hold and decay.
        e.envelopes = instrument.envelopes();
        // If the instrument's own volume envelope plays, it wins. Hold and decay become the volume
        // envelope only when there is no such envelope.
        const bool ownVolume = e.envelopes.volume.plays();
        if (const auto envelope = holdDecayEnvelope(instrument.hold(), instrument.decay(),
                                                    static_cast<int>(instrument.volume()));
            envelope && !ownVolume) {
            if (format == TrackerFormat::Mod) {
                report.add(where, name + ": hold and decay, which MOD cannot hold");
            } else {
                e.envelopes.volume = *envelope;
            }
        }
        // MOD drops every envelope. XM clears the pitch envelope and keeps the first 12 points of
        // longer volume and panning envelopes. For IT only a ramp-up auto-vibrato is reported,
        // because vibratoType writes both ramp directions alike.
        if (format == TrackerFormat::Mod) {
            if (!e.envelopes.isDefault()) report.add(where, name + ": envelopes and auto-vibrato");
            e.envelopes = {};
        } else if (format == TrackerFormat::Xm) {
            if (e.envelopes.pitch.plays())
                report.add(where, name + ": a pitch envelope, which XM lacks");
            e.envelopes.pitch = Envelope(EnvelopeKind::Pitch);
            for (Envelope* envelope : {&e.envelopes.volume, &e.envelopes.panning}) {
                if (envelope->count() > kXmEnvelopePoints) {
                    report.add(where, name + ": an envelope of more than 12 points, cut");
                    std::vector<EnvelopePoint> points(
                        envelope->points().begin(), envelope->points().begin() + kXmEnvelopePoints);
                    envelope->setPoints(points);
                }
            }
            if (e.envelopes.vibrato.plays() && e.envelopes.vibrato.wave == VibratoWave::Random)
                report.add(where, name + ": a random auto-vibrato, written as a sine");
        } else if (e.envelopes.vibrato.plays() && e.envelopes.vibrato.wave == VibratoWave::RampUp) {
            report.add(where, name + ": an auto-vibrato ramping up, written ramping down");
        }
    }
    return out;
}

} // namespace sx
