// Background notes: what a new note does to the note it replaces (the
// instrument's new-note action) and to the track's earlier notes (the
// duplicate check), and how the notes in the background go on, tick by
// tick, until they end.
#include "player/player.h"

#include "player/note_filter.h"
#include "player/track_level.h"

#include "model/command_numbers.h"

#include "model/module.h"
#include "model/song.h"

namespace sx {

namespace {

// Whether an earlier note of the track counts as a duplicate of a new note
// of `slot` (instrument group from `behaviour`) playing `note`.
bool isDuplicate(const BackgroundNote& old, const NoteBehaviour& behaviour, std::uint32_t slot,
                 std::uint8_t note) {
    const bool sameInstrument =
        behaviour.group != 0 ? old.group == behaviour.group : old.slot == slot;
    if (!sameInstrument) return false;
    switch (behaviour.duplicateCheck) {
    case DuplicateCheck::Note:
        return old.note == note;
    case DuplicateCheck::Sample:
        return old.slot == slot;
    case DuplicateCheck::Instrument:
        return true;
    case DuplicateCheck::Off:
        break;
    }
    return false;
}

// A note-off or a fade for a background note: its volume envelope carries
// it on; without one our decay fades it. False when neither does (the note
// is over).
bool releaseNote(BackgroundNote& note) {
    // Volume envelopes that take a release keep the note going; otherwise the fade step becomes
    // twice the latched decay (decay 3 gives 6 per tick in updateBackground), and a decay of 0
    // returns false so the caller stops the voice.
    if (releaseEnvelopes(note.envelopes)) return true;
    note.fadeStep = note.decay * 2;
    return note.fadeStep != 0;
}

// Like releaseNote, but the envelopes are asked to fade rather than release; the decay fallback is
// the same.
bool fadeNote(BackgroundNote& note) {
    if (fadeEnvelopes(note.envelopes)) return true;
    note.fadeStep = note.decay * 2;
    return note.fadeStep != 0;
}

// Background slot i and mixer voice kFirstBackgroundVoice + i map one to one; replaceNote
// subtracts the same base to go back.
int voiceOf(std::size_t index) {
    return Mixer::kFirstBackgroundVoice + static_cast<int>(index);
}

} // namespace

// Order matters: on entry the state still describes the previous note, so it is first moved to the
// background under its own latched new-note action, then duplicates are checked with the new
// instrument's behaviour, and only then is the new behaviour latched for the next call.
void Player::replaceNote(int track, TrackState& state, const Instrument& record,
                         std::uint32_t instrument, int note) {
    // Only a sampled note on a track that owns a mixer voice that has not stopped can be moved.
    const bool sounding = state.soundKind == soundkind::Sampled &&
                          track < static_cast<int>(mixer_.voiceCount()) &&
                          !mixer_.voice(track).stopped();
    // With Cut the old note is not moved to the background.
    if (sounding && state.newNoteAction != NewNoteAction::Cut) {
        // A negative voice means no background voice was free, so the old note is not kept.
        if (const int voice = mixer_.moveToBackground(track); voice >= 0) {
            BackgroundNote& old =
                (*background_)[static_cast<std::size_t>(voice - Mixer::kFirstBackgroundVoice)];
            // Reset first so nothing from the slot's previous note carries over.
            old = BackgroundNote{};
            old.active = true;
            old.track = static_cast<std::uint8_t>(track);
            old.slot = state.noteSlot;
            old.group = state.noteGroup;
            old.note = state.notePlayed;
            old.volume = state.soundingVolume;
            old.decay = state.latchedDecay;
            old.fadeStep = state.fadeStep;
            old.frequency = state.frequency;
            old.filterCutoff = state.filterCutoff;
            old.filterResonance = state.filterResonance;
            old.envelopes = state.envelopes;
            // For any action other than NoteOff and NoteFade the note keeps playing as it was.
            bool plays = true;
            if (state.newNoteAction == NewNoteAction::NoteOff) plays = releaseNote(old);
            if (state.newNoteAction == NewNoteAction::NoteFade) plays = fadeNote(old);
            // A note with neither envelope nor decay to carry it is stopped at once.
            if (!plays) {
                mixer_.stopVoice(voice);
                old.active = false;
            }
        }
    }

    const NoteBehaviour& behaviour = record.noteBehaviour();
    // Stored one higher than the index (note 0 becomes 1), the same form notePlayed and old.note
    // hold.
    const auto played = static_cast<std::uint8_t>(note + 1);
    if (behaviour.duplicateCheck != DuplicateCheck::Off) {
        // Only this track's active background notes are checked, which includes the note just
        // moved there above.
        for (std::size_t i = 0; i < background_->size(); ++i) {
            BackgroundNote& old = (*background_)[i];
            if (!old.active || old.track != track ||
                !isDuplicate(old, behaviour, instrument, played))
                continue;
            // Starts false, so a duplicate action other than NoteOff or NoteFade cuts the note.
            bool plays = false;
            if (behaviour.duplicateAction == DuplicateAction::NoteOff) plays = releaseNote(old);
            if (behaviour.duplicateAction == DuplicateAction::NoteFade) plays = fadeNote(old);
            if (!plays) {
                mixer_.stopVoice(voiceOf(i));
                old.active = false;
            }
        }
    }

    // Filter values replace the track's current ones only when the instrument sets them; otherwise
    // the track keeps what it had.
    state.newNoteAction = behaviour.newNote;
    state.noteSlot = instrument;
    state.noteGroup = behaviour.group;
    state.notePlayed = played;
    if (behaviour.filterCutoff != NoteBehaviour::kFilterUnset)
        state.filterCutoff = behaviour.filterCutoff;
    if (behaviour.filterResonance != NoteBehaviour::kFilterUnset)
        state.filterResonance = behaviour.filterResonance;
}

// ReleasePast and FadePast go through releaseNote and fadeNote; any other action cuts, which
// stopBackgroundNotes relies on.
void Player::actOnPastNotes(int track, std::uint8_t action) {
    for (std::size_t i = 0; i < background_->size(); ++i) {
        BackgroundNote& old = (*background_)[i];
        if (!old.active || old.track != track) continue;
        bool plays = false;
        if (action == cmd::noteaction::ReleasePast) plays = releaseNote(old);
        if (action == cmd::noteaction::FadePast) plays = fadeNote(old);
        if (!plays) {
            mixer_.stopVoice(voiceOf(i));
            old.active = false;
        }
    }
}

void Player::stopBackgroundNotes(int track) {
    actOnPastNotes(track, cmd::noteaction::CutPast);
}

// Runs once per tick; without a song nothing is updated.
void Player::updateBackground() {
    const Song* current = song();
    if (current == nullptr) return;
    for (std::size_t i = 0; i < background_->size(); ++i) {
        BackgroundNote& note = (*background_)[i];
        if (!note.active) continue;
        const int voice = voiceOf(i);
        // Ended (or given up to a newer note), or its track switched off.
        if (!mixer_.backgroundPlaying(voice) || !trackEnabled(note.track)) {
            mixer_.stopVoice(voice);
            note.active = false;
            continue;
        }
        bool over = false;
        // Example: volume 64 with fade step 6 falls to 58, 52 and so on; at 4, since 6 is not
        // below 4, it becomes 0 and the note is over.
        if (note.fadeStep != 0) {
            if (note.fadeStep < note.volume) {
                note.volume = static_cast<std::uint8_t>(note.volume - note.fadeStep);
            } else {
                note.volume = 0;
                over = true; // faded out by our decay
            }
        }
        // Envelopes are stepped even on the tick the fade ends.
        const EnvelopeTick envelope = stepEnvelopes(note.envelopes);
        if (over || envelope.silent) {
            mixer_.stopVoice(voice);
            note.active = false;
            continue;
        }
        const TrackState& state = tracks_[note.track];
        // Pitch, level and pan are rebuilt each tick from the stored note values plus envelope
        // offsets; the track's volume is read live from tracks_.
        mixer_.setFrequency(voice, shiftedRate(note.frequency, envelope.pitch));
        mixer_.setVolumePan(voice, noteLevel(note.track, state, note.volume, envelope.volume),
                            envelopePan(current->trackPan(note.track), envelope.panning));
        applyNoteFilter(voice, note.filterCutoff, note.filterResonance, envelope);
    }
}

// The level is volume × track volume × master volume × envelope, divided by kVolumeScale ×
// kTrackLevelUnit; a negative track volume in the state means the song's is used, and int64 keeps
// the product from overflowing.
int Player::noteLevel(int track, const TrackState& state, int volume, std::int64_t envelope) const {
    const Song& current = *song();
    const int trackVolume = state.trackVolume >= 0 ? state.trackVolume : current.trackVolume(track);
    std::int64_t level = std::int64_t{volume} * trackVolume;
    // Without envelopes the scale is whole and this is level / kTrackLevelUnit
    // (trackLevel, with the commands' track and master volumes).
    std::int64_t divisor = EnvelopeTick::kVolumeScale * kTrackLevelUnit;
    // A set player master volume overrides the song's and counts in half steps, hence the doubled
    // divisor.
    if (masterVolume_ >= 0) {
        level *= masterVolume_; // in half steps
        divisor *= 2;
    } else {
        level *= current.masterVolume();
    }
    return static_cast<int>(level * envelope / divisor);
}

void Player::applyNoteFilter(int voice, std::uint8_t cutoff, std::uint8_t resonance,
                             const EnvelopeTick& envelope) {
    // A cutoff at or above the maximum with no resonance and no filter envelope means no filter;
    // it is cleared only if one is set.
    if (cutoff >= NoteBehaviour::kFilterMax && resonance == 0 && !envelope.filtering) {
        if (mixer_.voiceFiltered(voice)) mixer_.clearVoiceFilter(voice);
        return;
    }
    // A filter envelope moves the cutoff through envelopeCutoff; otherwise the stored cutoff is
    // used as is.
    const double value = envelope.filtering ? envelopeCutoff(cutoff, envelope.filter) : cutoff;
    mixer_.setVoiceFilter(voice, noteFilterHz(value), noteFilterQ(resonance));
}

} // namespace sx
