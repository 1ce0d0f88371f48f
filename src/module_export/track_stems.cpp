/*
 * Turns the current song's synthsound and hybrid tracks into recorded samples. recordSynthTracks
 * finds the tracks and flattens the sections into one played-out sequence. Each track is then
 * recorded alone through a PositionTracingPlayer, which notes the frame and line where each
 * sequence position starts, and referenceLevel measures how a full-volume voice on that track
 * mixes. The recordings are cut at those starts, scaled, resampled to a pitch-table rate and
 * deduplicated into free slots. Blocks are then copied per position to start the pieces,
 * synthsound notes are cleared, and the flattened sequence replaces the song's sequences. Every
 * check that returns false comes before the module is changed.
 */
#include "module_export/track_stems.h"

#include "module_export/resampling.h"

#include "app/errors.h"
#include "files/export/export_report.h"
#include "files/note_rates.h"
#include "model/module.h"
#include "player/player.h"
#include "player/song_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sx {

namespace {

constexpr std::int32_t kReference = 16384;
// A piece whose scaled values all have a magnitude of at most this is dropped.
constexpr std::int32_t kSilence = 2;
constexpr std::uint8_t kFullVolume = 127;

// Where each sequence position (of the played-out list) began to play in a
// recording: its first frame and the line it was entered at.
struct PositionStart {
    // An index into the mono recording, counted in frames.
    std::uint64_t frame = 0;
    std::int32_t line = 0;
    // Marks the entries that were reached while recording. Only these become pieces.
    bool played = false;
};

// Notes where the positions begin as the song plays; allocates nothing
// while it plays.
class PositionTracingPlayer final : public Player {
public:
    // `sectionBase` gives each section's first index in the played-out list, and `starts_` has one
    // entry per item of that list.
    PositionTracingPlayer(std::vector<std::size_t> sectionBase, std::size_t positions)
        : sectionBase_(std::move(sectionBase)), starts_(positions) {}

    // Frames delivered before the current fill. The recording callback sets it, and it is added to
    // the mixer's tick offset.
    std::uint64_t framesBeforeFill = 0;
    [[nodiscard]] const std::vector<PositionStart>& starts() const { return starts_; }

protected:
    void onTick() override {
        const PositionSnapshot before = playPosition();
        Player::onTick();
        // Only the first tick of a line can begin a position.
        if (!playing() || tick() != 0) return;
        // The snapshot's section and position are used only when the player entered the very line
        // and block they pointed at.
        if (lastLine() != before.line || lastBlock() != static_cast<std::int32_t>(before.block))
            return;
        if (before.section >= sectionBase_.size()) return;
        const std::size_t index = sectionBase_[before.section] + before.position;
        // Lines after the first of the same position are skipped through `current_`.
        if (index >= starts_.size() || index == current_) return;
        current_ = index;
        PositionStart& start = starts_[index];
        if (start.played) return; // played again: the recording is past its end anyway
        start.played = true;
        start.frame = framesBeforeFill + mixer().tickOffset();
        start.line = lastLine();
    }

private:
    std::vector<std::size_t> sectionBase_;
    std::vector<PositionStart> starts_;
    // Starts at the largest value so that the first position always counts.
    std::size_t current_ = static_cast<std::size_t>(-1);
};

// The played-out sequence: every section's playing sequence in turn.
struct PlayedOut {
    std::vector<SequenceEntry> entries;
    std::vector<std::size_t> sectionBase;
};

PlayedOut playOut(const Song& song) {
    PlayedOut out;
    for (const std::uint32_t sequence : song.sections()) {
        const std::size_t base = out.entries.size();
        out.sectionBase.push_back(base);
        // A section without a playing sequence adds no entries but still gets its base.
        if (const PlayingSequence* played = song.playingSequence(sequence))
            for (SequenceEntry entry : played->entries()) {
                // Goto targets are relative to their section and become indexes into the flat
                // list. For example, goto 2 in a section based at 5 becomes 7.
                if (entry.kind == SequenceKind::GotoPosition)
                    entry.value = static_cast<std::uint32_t>(base + entry.value);
                out.entries.push_back(entry);
            }
    }
    return out;
}

bool playsSynth(const Module& module, int slot) {
    // An instrument number of 0 gives slot -1, which plays nothing. MIDI instruments do not count.
    const SampleData* data = slot >= 0 ? module.sampleData(slot) : nullptr;
    return data != nullptr && data->isSynthSound() && !module.instrument(slot).isMidi();
}

// The tracks whose notes play a synthsound or hybrid.
std::vector<int> synthTracks(const Module& module, const Song& song) {
    std::set<int> tracks;
    for (const Block& block : song.blocks())
        for (int track = 0;
             track < std::min<int>(block.tracks(), static_cast<int>(song.channels())); ++track)
            for (int line = 0; line < block.lines(); ++line) {
                const NoteCell& cell = block.note(line, track);
                if (cell.note == 0 || cell.note == note::Off) continue;
                // The instrument in force on the line, minus 1, is the slot that the note plays.
                if (playsSynth(module, block.lastInstrumentAtOrAbove(line, track) - 1))
                    tracks.insert(track);
            }
    return {tracks.begin(), tracks.end()};
}

// Commands that steer timing, order or pan. These are kept when the recorded tracks' other
// commands are cleared.
bool isFlowCommand(const CommandCell& cell) {
    switch (cell.command) {
    case cmd::SetTicksPerLine:
    case cmd::PositionJump:
    case cmd::PlayingSpeed:
    case cmd::BlockLoop:
    case cmd::NextBlock:
    case cmd::BlockDelay:
    case cmd::TrackPan:
        return true;
    default:
        return false;
    }
}

struct Recording {
    // Each frame is the mean of the player's interleaved channels.
    std::vector<double> values; // mono: the channels' mean
    std::uint32_t rate = 0;
    std::vector<PositionStart> starts;
};

// The song with only `track`'s notes (every track's commands stay, so that
// the song keeps its timing), recorded to its end.
Recording recordTrack(const Module& module, int track, const PlayedOut& played,
                      std::uint32_t frequencyChoice) {
    // Only `track` keeps its notes. Every track's commands stay, so tempo and jumps play as in the
    // song.
    const std::unique_ptr<Module> alone = module.copy();
    Song& song = alone->currentSong();
    for (std::size_t b = 0; b < song.blockCount(); ++b) {
        Block& block = *song.block(b);
        for (int line = 0; line < block.lines(); ++line)
            for (int t = 0; t < block.tracks(); ++t)
                if (t != track) block.note(line, t) = {};
    }
    PositionTracingPlayer player(played.sectionBase, played.entries.size());
    player.setSettingsReader([frequencyChoice] {
        PlayerSettings settings;
        settings.frequency = frequencyChoice;
        return settings;
    });
    RecordSettings record;
    // The song is played through once.
    record.repeatPasses = 1;
    Recording out;
    SongRecorder recorder(player);
    (void)recorder.scan(*alone, record,
                        [&](std::span<const std::int32_t> values, std::uint32_t channels,
                            std::uint64_t first, const FadeOut*) {
                            out.rate = player.mixer().mixingRate();
                            // Averages each interleaved frame. A trailing partial frame is
                            // ignored.
                            for (std::size_t i = 0; i + channels <= values.size(); i += channels) {
                                double sum = 0;
                                for (std::uint32_t c = 0; c < channels; ++c)
                                    sum += values[i + c];
                                out.values.push_back(sum / channels);
                            }
                            // The frame count recorded so far, which is the base for tick offsets
                            // in the next fill.
                            player.framesBeforeFill = first + values.size() / channels;
                        });
    out.starts = player.starts();
    return out;
}

// What a voice at full volume on the track gives a value of kReference,
// in the song's mix (the channels' mean, as the recording takes it).
double referenceLevel(const Module& module, int track, std::uint32_t frequencyChoice) {
    const std::unique_ptr<Module> copy = module.copy();
    Song& song = copy->currentSong();
    // A 16-line block, wide enough to reach `track`, replaces block 0 and is played once by a
    // single sequence.
    auto block = std::make_unique<Block>(16, track + 1, 1);
    block->note(0, track) = NoteCell{37, 1};
    song.putBlock(std::move(block), 0);
    auto sequence = std::make_unique<PlayingSequence>(
        std::vector{SequenceEntry::block(0), SequenceEntry::stop()});
    SequenceSet set;
    set.sequences.append(std::move(sequence));
    set.sections = {0};
    song.exchangeSequences(set);
    // With the track alone in group 0, without echo or stereo separation, the level reflects the
    // mix's volume handling only.
    song.effectGroups().setTrackGroup(track, 0);
    EffectGroup& group = *song.effectGroups().get(0);
    group.setEchoType(EchoType::None);
    group.setStereoSeparation(0);
    // Slot 0 becomes a full-volume instrument that loops a constant sample of kReference.
    Instrument& voice = copy->instrument(0);
    voice.reset();
    voice.setVolume(kFullVolume);
    voice.setFlags(instflag::Loop);
    auto dc = std::make_unique<SampleData>(1024, false, true);
    for (std::uint32_t frame = 0; frame < dc->length(); ++frame)
        dc->setValue(frame, 0, static_cast<std::int16_t>(kReference));
    voice.setLoopLengthRaw(dc->length());
    copy->setSampleData(0, std::move(dc));
    Player player;
    player.setSettingsReader([frequencyChoice] {
        PlayerSettings settings;
        settings.frequency = frequencyChoice;
        return settings;
    });
    player.play({.module = copy.get(), .render = true});
    std::vector<std::int32_t> values(8192);
    player.fill(values);
    player.stop();
    // With the stereo flag the values are interleaved in pairs, so the 8192 values hold 4096
    // frames.
    const std::uint32_t channels = song.flag(songflag::Stereo) ? 2 : 1;
    double sum = 0;
    std::size_t count = 0;
    // Averages the frames from value 4096 on, past the onset.
    for (std::size_t i = 4096; i + channels <= values.size(); i += channels, ++count)
        for (std::uint32_t c = 0; c < channels; ++c)
            sum += values[i + c] / static_cast<double>(channels);
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

struct Piece {
    int track = 0;
    // The index into the played-out list.
    std::size_t position = 0;
    std::int32_t line = 0;
    // The piece resampled to 16-bit values at the pitch-table rate.
    std::vector<std::int16_t> frames;
};

} // namespace

bool recordSynthTracks(Module& module, TrackerFormat format, ExportReport& report,
                       const std::function<bool()>& cancelled, std::vector<std::size_t>& origins) {
    Song& song = module.currentSong();
    // Starts as the identity mapping. Each block added below appends the block it was copied from.
    origins.resize(song.blockCount());
    for (std::size_t b = 0; b < origins.size(); ++b)
        origins[b] = b;
    std::vector<int> tracks = synthTracks(module, song);
    // Tracks beyond the format's channels are not written at all.
    std::erase_if(tracks, [&](int track) { return track >= trackerLimits(format).maxChannels; });
    if (tracks.empty()) return true;
    const PlayedOut played = playOut(song);
    // MOD's samples are short and 8-bit: its recordings are made at a
    // quarter of the rate.
    const std::uint32_t frequencyChoice = format == TrackerFormat::Mod ? 0 : 2;

    std::vector<Piece> pieces;
    std::uint32_t rate = 0;
    for (const int track : tracks) {
        // Cancellation is checked before each track's recording and throws.
        if (cancelled && cancelled()) throw SX_Error_Cancel{};
        const Recording recording = recordTrack(module, track, played, frequencyChoice);
        const double reference = referenceLevel(module, track, frequencyChoice);
        if (reference <= 0 || recording.rate == 0) return false;
        // Every track records with the same frequencyChoice, so the last rate serves all the
        // pieces.
        rate = recording.rate;
        // Each position's piece runs to where the next one to play begins.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < recording.starts.size(); ++i)
            if (recording.starts[i].played) order.push_back(i);
        // Played positions in the order they were heard. Each piece runs to the next start, and
        // the last one runs to the end of the recording.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return recording.starts[a].frame < recording.starts[b].frame;
        });
        const std::optional<TableTuning> tuning = tuningNearRate(rate);
        if (!tuning) return false;
        const double step =
            static_cast<double>(rate) / pitchTableRate(tuning->index, tuning->finetune);
        for (std::size_t k = 0; k < order.size(); ++k) {
            const PositionStart& start = recording.starts[order[k]];
            const std::uint64_t end = k + 1 < order.size() ? recording.starts[order[k + 1]].frame
                                                           : recording.values.size();
            // Positions that began at the same frame or past the recording give no piece.
            if (start.frame >= end || start.frame >= recording.values.size()) continue;
            std::vector<double> segment(
                recording.values.begin() + static_cast<std::ptrdiff_t>(start.frame),
                recording.values.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                               end, recording.values.size())));
            bool silent = true;
            for (double& value : segment) {
                value *= kReference / reference;
                silent = silent && std::abs(value) <= kSilence;
            }
            // A position where the track stays silent gets no piece.
            if (silent) continue;
            Piece piece{track, order[k], start.line, {}};
            const auto frames = static_cast<std::size_t>(std::floor(segment.size() / step));
            piece.frames.resize(frames);
            for (std::size_t f = 0; f < frames; ++f)
                piece.frames[f] = static_cast<std::int16_t>(
                    std::clamp<long>(std::lround(interpolateAt(segment, f * step)), -32768, 32767));
            pieces.push_back(std::move(piece));
        }
    }

    // One slot per distinct piece; the tracks' synthsound notes go.
    std::map<std::vector<std::int16_t>, int> slotOf;
    std::vector<int> freeSlots;
    // A slot is free only when no note names it, it is not in use and its instrument has no name.
    const std::array<bool, Module::kSlots> named = module.slotsNamedByNotes(&song);
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (!named[static_cast<std::size_t>(slot)] && !module.slotInUse(slot) &&
            module.instrument(slot).name().empty())
            freeSlots.push_back(slot);
    std::size_t distinct = 0;
    {
        std::set<std::vector<std::int16_t>> seen;
        for (const Piece& piece : pieces)
            if (seen.insert(piece.frames).second) ++distinct;
    }
    // Counts every slot that is not free, for the format's instrument limit.
    int used = 0;
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (named[static_cast<std::size_t>(slot)] || module.slotInUse(slot) ||
            !module.instrument(slot).name().empty())
            ++used;
    if (distinct > freeSlots.size() ||
        used + static_cast<int>(distinct) > trackerLimits(format).maxInstruments)
        return false;

    const std::optional<TableTuning> tuning = tuningNearRate(rate);
    if (!tuning) return false;
    const int finetune = tuning->finetune;
    // The note that, with the song's play transpose added, reaches the tuning's index. For
    // example, index 36 with play transpose 0 gives note 37.
    const int note = tuning->index + 1 - song.playTranspose();
    if (note < 1 || note > note::LastPitch) return false;
    std::size_t next = 0;
    for (const Piece& piece : pieces) {
        if (slotOf.contains(piece.frames)) continue;
        const int slot = freeSlots[next++];
        slotOf.emplace(piece.frames, slot);
        auto data = std::make_unique<SampleData>(static_cast<std::uint32_t>(piece.frames.size()),
                                                 false, true);
        for (std::uint32_t f = 0; f < data->length(); ++f)
            data->setValue(f, 0, piece.frames[f]);
        Instrument& instrument = module.instrument(slot);
        // The instrument starts from reset, so nothing of the slot's previous instrument carries
        // over.
        instrument.reset();
        const std::string& trackName = song.trackName(piece.track);
        // Named after the track and position, for example "Track 3 at 12" for an unnamed track.
        instrument.setName(
            (trackName.empty() ? "Track " + std::to_string(piece.track) : trackName) + " at " +
            std::to_string(piece.position));
        instrument.setVolume(kFullVolume);
        instrument.setFinetune(finetune);
        module.setSampleData(slot, std::move(data));
    }

    // Every block entry that has a piece plays a block of its own, whose
    // recorded tracks start their piece and keep only the commands that
    // steer the song or pan.
    std::vector<SequenceEntry> entries = played.entries;
    // One new block per position that has pieces, shared by every recorded track's piece at that
    // position.
    std::map<std::size_t, std::size_t> blockOfPosition;
    for (const Piece& piece : pieces) {
        const SequenceEntry& entry = entries[piece.position];
        // Only block entries within the song's blocks can start pieces.
        if (entry.kind != SequenceKind::Block || entry.value >= song.blockCount()) continue;
        if (!blockOfPosition.contains(piece.position)) {
            // A copy of the position's block in which the recorded tracks lose their notes and all
            // their commands except flow commands.
            auto block = std::make_unique<Block>(*song.block(entry.value));
            for (const int track : tracks) {
                if (track >= block->tracks()) continue;
                for (int line = 0; line < block->lines(); ++line) {
                    block->note(line, track) = {};
                    for (int page = 0; page < block->pages(); ++page) {
                        CommandCell& cell = block->command(line, track, page);
                        if (!isFlowCommand(cell)) cell = {};
                    }
                }
            }
            song.appendBlock(std::move(block));
            blockOfPosition[piece.position] = song.blockCount() - 1;
            origins.push_back(entry.value);
        }
        Block& block = *song.block(blockOfPosition[piece.position]);
        // A start line past the end of the block is held to its last line.
        const int line = std::clamp<int>(piece.line, 0, block.lines() - 1);
        if (piece.track < block.tracks())
            block.note(line, piece.track) =
                NoteCell{static_cast<std::uint8_t>(note),
                         static_cast<std::uint8_t>(slotOf[piece.frames] + 1)};
    }
    // Each position with pieces now plays its own copied block.
    for (const auto& [position, block] : blockOfPosition)
        entries[position].value = static_cast<std::uint32_t>(block);
    // Positions of the recorded tracks that stayed silent keep their
    // blocks but not the synthsound notes.
    for (std::size_t b = 0; b < song.blockCount(); ++b) {
        Block& block = *song.block(b);
        for (const int track : tracks)
            if (track < block.tracks())
                // From the bottom up: clearing a line changes what the lines
                // below it find above them.
                for (int line = block.lines() - 1; line >= 0; --line)
                    if (playsSynth(module, block.lastInstrumentAtOrAbove(line, track) - 1)) {
                        block.note(line, track) = {};
                        for (int page = 0; page < block.pages(); ++page)
                            if (!isFlowCommand(block.command(line, track, page)))
                                block.command(line, track, page) = {};
                    }
    }
    // The flattened list becomes the single sequence of a single section. Its goto targets already
    // index that list.
    SequenceSet set;
    set.sequences.append(std::make_unique<PlayingSequence>(std::move(entries)));
    set.sections = {0};
    song.exchangeSequences(set);

    // What the recordings hold: the synthsounds, and the recorded tracks'
    // echo and filter where their effect groups hold only them.
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (playsSynth(module, slot)) module.setSampleData(slot, nullptr);
    EffectGroupSet& groups = song.effectGroups();
    for (std::size_t g = 0; g < groups.count(); ++g) {
        // A group with no tracks is left alone, and a group with any track that is not recorded
        // keeps its echo.
        bool onlyRecorded = true, any = false;
        for (int track = 0; track < static_cast<int>(song.channels()); ++track)
            if (groups.trackGroup(track) == g) {
                any = true;
                onlyRecorded =
                    onlyRecorded && std::find(tracks.begin(), tracks.end(), track) != tracks.end();
            }
        if (any && onlyRecorded) groups.get(g)->setEchoType(EchoType::None);
    }
    const LossPlace where{module.currentSongIndex(), std::nullopt, std::nullopt, std::nullopt};
    // One report entry for each recorded track.
    for (const int track : tracks)
        report.add({module.currentSongIndex(), std::nullopt, std::nullopt, track},
                   "synthsounds and hybrids, which " + std::string(trackerFormatName(format)) +
                       " cannot hold: the track is recorded as it plays, a sample for each "
                       "sequence position");
    (void)where;
    return true;
}

} // namespace sx
