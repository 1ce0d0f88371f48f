/*
 * Queues live notes, sample previews and track stops from other threads, and applies them to the
 * player's track states when the player takes them. Note and stop requests are stored under
 * liveLock_ and a preview under the audio lock; a request that should sound calls ensureSound
 * afterwards, outside the lock. takeLiveNotes and takePreview copy the queued requests into
 * tracks_ and start voices or MIDI notes. The bits in trackStops_ end tracks through
 * takeTrackStops and stopTrack. Per-track enable flags, the level meter reading and
 * resyncPosition, which copies the song's position into the play position, sit alongside.
 */
#include "player/player.h"

#include "audio/event_scheduler.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>

namespace sx {

// --------------------------------------------------------------- live notes

void Player::queueLiveNote(std::uint8_t note, std::uint32_t track, std::uint32_t instrument) {
    {
        std::lock_guard live(liveLock_);
        // A slot whose note is 0 is free. A note of 0 or a full queue drops the request, though
        // ensureSound still runs.
        if (liveNoteCount_ < kLiveNotes && note != 0) {
            // The request takes the first free slot, so slot order need not follow call order.
            for (LiveNote& entry : liveNotes_) {
                if (entry.note != 0) continue;
                entry = LiveNote{note, instrument, track};
                ++liveNoteCount_;
                break;
            }
        }
    }
    // Runs after the lock is released, so liveLock_ is not held while the sound is started.
    ensureSound();
}

void Player::previewRange(std::uint32_t track, const SampleData* sample, std::uint32_t rate,
                          std::uint32_t start, std::uint32_t length, bool loop) {
    // A sample not linked to this player gets ownLink_ before the request is stored, outside the
    // audio lock.
    if (sample != nullptr && sample->engineLink().hooks() != this) sample->setEngineLink(ownLink_);
    {
        std::lock_guard audio(audioLock());
        // Only one preview waits at a time: a second call before takePreview replaces the first.
        preview_ = PreviewRequest{track, sample, rate, start, length, loop};
        previewPending_ = true;
    }
    ensureSound();
}

void Player::playLine(const Module& module, std::uint32_t blockIndex, std::int32_t line) {
    const Block* block = module.currentSong().block(blockIndex);
    // A missing block, or a line outside 0..lines()-1, queues nothing and starts no sound.
    if (block == nullptr || line < 0 || line >= block->lines()) return;
    // Tracks to stop go through the queue too: the caller may hold the
    // song's position lock, which comes after the audio lock.
    bool queued = false;
    {
        std::lock_guard live(liveLock_);
        // Tracks past kTracks are skipped, which also keeps the shift into the 64-bit trackStops_
        // in range.
        for (int track = 0; track < block->tracks() && track < kTracks; ++track) {
            const NoteCell& cell = block->note(line, track);
            // The instrument is the last one set on this track at or above the line, so a note
            // without its own instrument number still plays. It is stored zero-based: instrument 3
            // becomes 2.
            const std::uint8_t effective = block->lastInstrumentAtOrAbove(line, track);
            if (cell.note >= 1 && cell.note <= note::LastValid && effective != 0) {
                // With the queue full this track's note is dropped, but later tracks may still
                // mark stops.
                if (liveNoteCount_ >= kLiveNotes) continue;
                for (LiveNote& entry : liveNotes_) {
                    if (entry.note != 0) continue;
                    entry = LiveNote{cell.note, static_cast<std::uint32_t>(effective - 1),
                                     static_cast<std::uint32_t>(track)};
                    ++liveNoteCount_;
                    queued = true;
                    break;
                }
            } else if (cell.note == 0 && cell.instrument == 0 && effective != 0 &&
                       module.instrument(effective - 1).hold() != 0) {
                trackStops_ |= std::uint64_t{1} << track;
            }
        }
    }
    // Stops alone do not start the sound; they wait for the next takeTrackStops.
    if (queued) ensureSound();
}

void Player::takeLiveNotes() {
    std::lock_guard live(liveLock_);
    // The later request for a track wins.
    for (int i = kLiveNotes - 1; i >= 1; --i) {
        if (liveNotes_[i].note == 0) continue;
        for (int j = 0; j < i; ++j) {
            if (liveNotes_[j].note != 0 && liveNotes_[j].track == liveNotes_[i].track) {
                liveNotes_[j].note = 0;
                --liveNoteCount_;
            }
        }
    }
    for (LiveNote& entry : liveNotes_) {
        if (entry.note == 0) continue;
        // An entry for a track out of range, or with no module, is still cleared and counted off
        // below without sounding.
        if (entry.track < kTracks && module_ != nullptr) {
            TrackState& state = tracks_[entry.track];
            state.state = trackstate::Normal;
            state.lineNote = lineNoteOf(entry.note);
            // A note for which lineNoteOf gives 0 keeps the track's previous currentNote.
            if (state.lineNote != 0) state.currentNote = state.lineNote;
            state.instrument = entry.instrument;
            loadInstrumentDefaults(state, entry.instrument);
            // lineNote is one-based, so the zero-based note number is lineNote - 1.
            triggerNote(static_cast<int>(entry.track), state.lineNote - 1, entry.instrument);
        }
        entry.note = 0;
        --liveNoteCount_;
        // When not playing, no tick will flush the MIDI note-ons collected by triggerNote, so they
        // are sent here at once.
        if (!playing_) midi_->flushNoteOns();
    }
}

void Player::takePreview() {
    // Cleared before the checks, so a request with no sample or a bad track is consumed rather
    // than retried.
    previewPending_ = false;
    const PreviewRequest request = preview_;
    if (request.sample == nullptr || request.track >= kTracks) return;
    mixer_.startRange(static_cast<int>(request.track), SampleView::of(*request.sample),
                      request.start, request.length, request.loop);
    // The watch flag is set only when the previewed sample is the current instrument's sample.
    updateWatch(static_cast<int>(request.track),
                module_ != nullptr &&
                    module_->sampleData(module_->currentInstrument()) == request.sample);
    TrackState& state = tracks_[request.track];
    state.soundKind = soundkind::Sampled;
    state.envelopes.active = false; // a preview plays the sample as it is
    state.frequency = static_cast<std::int32_t>(request.rate);
    state.volume = 127;
}

// ------------------------------------------------------------------ tracks

void Player::setTrackEnabled(int track, bool on) {
    if (track < 0 || track >= kTracks) return;
    trackEnabled_[static_cast<std::size_t>(track)].store(on, std::memory_order_relaxed);
    // Disabling also queues a stop so the track's sound ends; enabling restarts nothing.
    if (!on) requestTrackStop(track);
}

void Player::requestTrackStop(int track) {
    if (track < 0 || track >= kTracks) return;
    std::lock_guard live(liveLock_);
    trackStops_ |= std::uint64_t{1} << track;
}

void Player::takeTrackStops(std::uint64_t tracks) {
    // Walks the bits from the lowest and ends once none are left. For example, 0b101 stops tracks
    // 0 and 2.
    for (int track = 0; tracks != 0; ++track, tracks >>= 1)
        if ((tracks & 1) != 0) stopTrack(track);
}

bool Player::trackEnabled(int track) const {
    return track >= 0 && track < kTracks &&
           trackEnabled_[static_cast<std::size_t>(track)].load(std::memory_order_relaxed);
}

void Player::stopTrack(int track) {
    if (track < 0 || track >= kTracks) return;
    std::lock_guard audio(audioLock());
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    state.soundKind = soundkind::Sampled;
    // midiNote 0 means the mixer voice is stopped. Otherwise a sounding MIDI note gets its
    // note-off, sent through the event queue while the mixer is active and at once otherwise. Then
    // 0xFF is stored, the value noteOn stores for NoMidiNoteOff instruments and zero velocity.
    if (state.midiNote == 0) {
        mixer_.stopVoice(track);
        return;
    }
    if (state.midiNoteSounding()) midi_->noteOff(state, mixer_.active());
    state.midiNote = 0xFF;
}

void Player::takeTrackLevels(std::span<float> levels) {
    int voices = 0;
    // The voice count comes from the running mixer, else from the song's channels clamped to
    // 1..kMaxVoices. If neither applies it stays 0, and every entry reports kNoVoice.
    if (mixer_.active())
        voices = static_cast<int>(mixer_.voiceCount());
    else if (currentModule_ != nullptr)
        voices = std::clamp<int>(static_cast<int>(currentModule_->currentSong().channels()), 1,
                                 Mixer::kMaxVoices);
    VoiceLevels& measured = mixer_.levels();
    for (std::size_t t = 0; t < levels.size(); ++t) {
        const int track = static_cast<int>(t);
        if (track >= voices || track >= kTracks) {
            levels[t] = kNoVoice;
            continue;
        }
        // The peak is taken even for a disabled track, which then shows 0. For example, a peak of
        // half kFullScale reads 0.5.
        const std::uint32_t peak = measured.take(track);
        levels[t] = trackEnabled(track) ? static_cast<float>(peak) / VoiceLevels::kFullScale : 0.0f;
    }
}

void Player::resyncPosition() {
    Song* current = song();
    if (current == nullptr || !playing_) return;
    // Player events already scheduled are cancelled before the copy. The audio lock is taken
    // before the song's position lock, the order playLine's comment relies on.
    if (EventScheduler* scheduler = scheduler_.load()) scheduler->cancelPlayerEvents();
    std::lock_guard audio(audioLock());
    auto positionLock = current->position().lock();
    const bool blockMode = playPosition_->blockMode();
    playPosition_->copyFrom(current->position());
    // The play position keeps its own block mode across the copy.
    playPosition_->setBlockMode(blockMode);
}
} // namespace sx
