/*
 * Runs once per mixer tick. It takes the audio lock and then the song's position lock, brings in
 * queued track stops, live notes and previews, and updates the plugin transport. While playing, it
 * counts ticks; at each line boundary it either ends the song or reads a line (after any block
 * delay) and moves the position on. On every tick it then runs hold and decay, the every-tick
 * commands and the voice updates for the line last read. Positions go to the event scheduler as
 * eight-word events, which encodePosition and decodePosition convert in matching order.
 */
#include "player/player.h"

#include "player/player_commands.h"
#include "player/synth_runtime.h"

#include "audio/event_scheduler.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>

namespace sx {

// -------------------------------------------------------------------- tick

void Player::onTick() {
    Song* current = song();
    if (current == nullptr) return;
    // fill already holds the audio lock; the position lock comes second.
    std::lock_guard audio(audioLock());
    auto positionLock = current->position().lock();
    ++ticksPlayed_;

    bool liveWaiting = false;
    std::uint64_t stops = 0;
    {
        std::lock_guard live(liveLock_);
        liveWaiting = liveNoteCount_ > 0;
        // The stops are read and cleared in one step under the live lock, so any stop that arrives
        // later waits for the next tick.
        stops = std::exchange(trackStops_, 0);
    }
    // Stops asked for before the notes queued after them.
    if (stops != 0) takeTrackStops(stops);
    if (liveWaiting) takeLiveNotes();
    if (previewPending_) takePreview();
    updateTransport();

    if (!playing_ && endOfSong_) {
        // Command 0FFE stopped the song last tick: the output winds down as
        // after a "Stop playing" entry (its end was marked at the command).
        mixer_.setFinished(true);
        releasePluginNotes(); // their tails ring on
        return;
    }
    // A stopped player still updates voices up to the channel count, so envelopes and fades keep
    // running on notes that are still sounding.
    if (!playing_) {
        const int tracks = static_cast<int>(std::min<std::uint32_t>(channelCount_, kTracks));
        for (int track = 0; track < tracks; ++track)
            updateVoice(track);
        updateBackground();
        return;
    }

    const std::int32_t line = playPosition_->line();
    // MIDI clock output sends Start (0xFA) once after a start is pending, and a timing clock
    // (0xF8) on every tick.
    if (sendClock_) {
        if (startPending_) {
            startPending_ = false;
            midi_->realtime(0xFA, true);
        }
        midi_->realtime(0xF8, true);
    }

    // For example, with 6 ticks per line, tick_ runs 0..5; the sixth increment wraps it to 0, and
    // the next line is due.
    if (++tick_ >= current->ticksPerLine()) {
        tick_ = 0;
        // endAtTick_ is compared with the total ticks played, not with the tick within the line.
        if (endAtTick_ && ticksPlayed_ >= *endAtTick_) endOfSong_ = true;
        if (endOfSong_) {
            // The last line has had its time: the output winds down.
            markEnd();
            mixer_.setFinished(true);
            releasePluginNotes();
            notify(PlayState::Stopped);
            return;
        }
        // With blockDelay_ at 2, the first boundary drops it to 1 and reads nothing, and the
        // second drops it to 0 and reads. At 0, the line is read at once.
        const bool readNow = blockDelay_ == 0 || --blockDelay_ == 0;
        if (readNow) {
            // The line is counted before it is read, so the repeat mark holds the position of the
            // line about to play.
            countLineForRepeat();
            if (const Block* block = blockAt(playPosition_->block())) readLine(*block, line);
            lastLine_ = line;
            lastBlock_ = static_cast<std::int32_t>(playPosition_->block());
            advancePosition();
        }
        // The look-ahead uses the position after advancing, which is the line that comes next.
        if (const Block* block = blockAt(playPosition_->block())) holdLookAhead(*block);
    }

    // Every-tick work uses lastBlock_ and lastLine_, the line last read, not the position already
    // moved past it.
    const Block* block = blockAt(static_cast<std::uint32_t>(lastBlock_));
    if (block == nullptr) return;
    const int tracks = std::min(block->tracks(), kTracks);
    for (int track = 0; track < tracks; ++track)
        holdAndDecay(track, tracks_[static_cast<std::size_t>(track)]);
    runEveryTickCommands(*block);
    for (int track = 0; track < tracks; ++track)
        updateVoice(track);
    updateTracksPastTheBlock(*current, tracks);
    updateBackground();
    midi_->flushNoteOns();
}

void Player::updateTracksPastTheBlock(const Song& current, int blockTracks) {
    // A note rings on where a narrower block follows a wider one (an
    // imported pattern sized to the channels it uses): its envelopes and
    // fade-out go on, up to the song's channel count, or it would hold the
    // level of the wider block's last tick for as long as it sounds.
    const int channels = static_cast<int>(std::min<std::uint32_t>(current.channels(), kTracks));
    for (int track = blockTracks; track < channels; ++track) {
        const TrackState& state = tracks_[static_cast<std::size_t>(track)];
        // Plugin tracks and tracks without active envelopes are left as they are.
        if (state.envelopes.active && !state.pluginInstrument) updateVoice(track);
    }
}

void Player::readLine(const Block& block, std::int32_t line) {
    if (line < 0 || line >= block.lines()) return;
    const int tracks = std::min(block.tracks(), kTracks);
    for (int track = 0; track < tracks; ++track) {
        TrackState& state = tracks_[static_cast<std::size_t>(track)];
        // A disabled track is held off and triggers no note, but the command loop below still runs
        // its commands.
        if (!trackEnabled_[static_cast<std::size_t>(track)].load(std::memory_order_relaxed)) {
            state.state = trackstate::HeldOff;
            continue;
        }
        state.state = trackstate::Normal;
        state.lineNoteStarted = false;
        const NoteCell& cell = block.note(line, track);
        state.lineNote = lineNoteOf(cell.note);
        if (state.lineNote != 0) state.currentNote = state.lineNote;
        // Instrument numbers 1..kSlots become 0-based, and the instrument's defaults are reloaded,
        // including a reset of the flags.
        if (cell.instrument >= 1 && cell.instrument <= Module::kSlots) {
            state.instrument = cell.instrument - 1u;
            loadInstrumentDefaults(state, state.instrument);
        }
        // The release flag is set after the defaults have cleared the flags, so a note-off cell
        // that also names an instrument still releases.
        if (cell.note == note::Off) state.flags |= trackflag::Release;
    }

    // Every command of the line acts before any note of it starts.
    const CommandTable& table = commandTable();
    // Pages are the outer loop, so page 0 of every track runs before page 1 of any track.
    for (int page = 0; page < block.pages(); ++page) {
        for (int track = 0; track < tracks; ++track) {
            const CommandCell& cell = block.command(line, track, page);
            if (CommandHandler handler = table[cell.command].firstTick)
                handler(*this, track, tracks_[static_cast<std::size_t>(track)], cell);
        }
    }

    for (int track = 0; track < tracks; ++track) {
        TrackState& state = tracks_[static_cast<std::size_t>(track)];
        if (state.state == trackstate::HeldOff || state.lineNote == 0) continue;
        // A hold of 0 gives a counter of -1, which holdAndDecay never counts down to a release.
        state.holdCounter = state.hold != 0 ? static_cast<std::int32_t>(state.hold) : -1;
        // lineNote is one above the value passed on, which leaves 0 for an empty cell.
        triggerNote(track, state.lineNote - 1, state.instrument);
    }
    sendPositionMarker();
}

void Player::sendPositionMarker() {
    // No event is sent while no scheduler is set; the pointer is read atomically because another
    // thread may store it.
    if (EventScheduler* scheduler = scheduler_.load())
        scheduler->addPlayerEvent(mixer_.tickOffsetMs(), encodePosition(playPosition_->snapshot()));
}

void Player::setEventScheduler(EventScheduler* scheduler) {
    scheduler_.store(scheduler);
}

PlayerEvent Player::encodePosition(const PositionSnapshot& position) {
    PlayerEvent event;
    // The last two words are zero; decodePosition reads only the first six.
    event.words = {static_cast<std::int32_t>(position.section),
                   static_cast<std::int32_t>(position.sequence),
                   static_cast<std::int32_t>(position.position),
                   static_cast<std::int32_t>(position.block),
                   position.line,
                   position.blockMode ? 1 : 0,
                   0,
                   0};
    return event;
}

PositionSnapshot Player::decodePosition(const PlayerEvent& event) {
    PositionSnapshot position;
    position.section = static_cast<std::uint32_t>(event.words[0]);
    position.sequence = static_cast<std::uint32_t>(event.words[1]);
    position.position = static_cast<std::uint32_t>(event.words[2]);
    position.block = static_cast<std::uint32_t>(event.words[3]);
    position.line = event.words[4];
    position.blockMode = event.words[5] != 0;
    return position;
}

void Player::advancePosition() {
    if (endOfSong_) return;
    const PositionSnapshot before = playPosition_->snapshot();
    // Reaching the end sets endOfSong_, and returning true tells the position to stop there.
    const SongPosition::StopTest stopTest = [this] {
        endOfSong_ = true;
        return true;
    };
    switch (pendingJump_) {
    case PendingJump::NextBlock:
        playPosition_->nextBlock(jumpTarget_, stopTest);
        break;
    case PendingJump::Line:
        playPosition_->setLine(jumpTarget_);
        break;
    case PendingJump::Position:
        playPosition_->jumpToPosition(static_cast<std::uint32_t>(jumpTarget_), stopTest);
        break;
    case PendingJump::None:
        playPosition_->advanceLine(stopTest);
        break;
    }
    // A pending jump is used once, and the line after it advances normally.
    pendingJump_ = PendingJump::None;
    // A "Stop playing" entry leaves the position on the last line played.
    if (endOfSong_)
        playPosition_->setSeveral(before.section, before.sequence, before.position, before.block,
                                  before.line);
}

void Player::holdLookAhead(const Block& block) {
    const std::int32_t line = playPosition_->line();
    // The position may lie past the block's last line, and then no hold is extended.
    if (line < 0 || line >= block.lines()) return;
    const int tracks = std::min(block.tracks(), kTracks);
    const std::int32_t ticks = song()->ticksPerLine();
    for (int track = 0; track < tracks; ++track) {
        TrackState& state = tracks_[static_cast<std::size_t>(track)];
        if (state.holdCounter < 0) continue;
        const NoteCell& cell = block.note(line, track);
        const bool instrumentOnly = cell.note == 0 && cell.instrument != 0;
        const bool portamento =
            cell.note != 0 && block.command(line, track, 0).command == cmd::Portamento;
        // A hold is stretched by one line's ticks when the next line has only an instrument or a
        // portamento note, so the note rings into it; for example, a hold of 3 at 6 ticks per line
        // becomes 9.
        if (instrumentOnly || portamento) state.holdCounter += ticks;
    }
}

void Player::holdAndDecay(int track, TrackState& state) {
    const auto releaseDue = [&state] {
        if (state.flags & trackflag::Release) return true;
        // For example, a counter of 1 becomes 0 on one tick, which is not due, and -1 on the next,
        // which is due; a counter already at -1 never releases by count.
        return state.holdCounter >= 0 && --state.holdCounter < 0;
    };
    // MIDI and plugin notes are held off from updateVoice, and when a release is due, the note is
    // stopped outright instead of faded.
    if (state.midiNoteSounding() || state.pluginNote != 0) {
        state.state = trackstate::HeldOff;
        if (releaseDue()) {
            state.flags &= static_cast<std::uint8_t>(~trackflag::Release);
            stopTrack(track);
        }
        return;
    }
    if (releaseDue()) {
        state.flags &= static_cast<std::uint8_t>(~trackflag::Release);
        releaseTrack(track);
    }
    // For example, volume 10 with a fade step of 4 becomes 6, then 2, then 0, and fading stops.
    if (state.fadeStep != 0) {
        if (state.fadeStep < state.volume) {
            state.volume = static_cast<std::uint8_t>(state.volume - state.fadeStep);
        } else {
            state.volume = 0;
            state.fadeStep = 0;
        }
    }
    state.state = trackstate::Normal;
}

void Player::runEveryTickCommands(const Block& block) {
    if (lastLine_ < 0 || lastLine_ >= block.lines()) return;
    const CommandTable& table = commandTable();
    const int tracks = std::min(block.tracks(), kTracks);
    for (int page = 0; page < block.pages(); ++page) {
        for (int track = 0; track < tracks; ++track) {
            TrackState& state = tracks_[static_cast<std::size_t>(track)];
            const CommandCell& cell = block.command(lastLine_, track, page);
            // On MIDI and plugin tracks, the channel translator sees the command first; if it
            // handles the command, the table handler and the filter sweep are skipped for that
            // cell.
            if (state.midiInstrument && midi_->command(track, state, cell, tick_)) continue;
            if (state.pluginInstrument && pluginMidi_.channelCommand(state, cell, tick_)) continue;
            if (CommandHandler handler = table[cell.command].everyTick)
                handler(*this, track, state, cell);
            if (state.sweepTarget != 0) filterSweepStep(*this, track, state);
        }
    }
}

void Player::onOutputGone() {
    playing_ = false;
    notices_.stopRequested(); // inside fill: the main thread hears of it
}

void Player::setPendingJump(PendingJump kind, std::int32_t target) {
    // The jump waits here until advancePosition consumes it at the next line boundary.
    pendingJump_ = kind;
    jumpTarget_ = target;
}

void Player::tempoChanged() {
    if (const Song* current = song()) mixer_.setTickLength(TickTiming::of(*current));
}

} // namespace sx
