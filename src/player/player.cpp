#include "player/player.h"

#include "player/player_commands.h"
#include "player/synth_runtime.h"

#include "app/errors.h"
#include "audio/event_scheduler.h"
#include "audio/playback_settings.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "model/synth_sound.h"
#include "platform/main_thread.h"
#include "platform/realtime_scope.h"

#include <algorithm>

namespace sx {

namespace {

// A line note: the cell's note, or 0 for a note-off and invalid values.
std::uint8_t lineNoteOf(std::uint8_t note) {
    if (note > 0x7F && (note < note::Default || note > note::Rate44k)) return 0;
    return note;
}

// The listener is called at once only on the main thread outside a fill;
// anywhere else (the audio and timer threads, a fill a test runs on the main
// thread) what happened is marked for the main thread.
bool mayCallListener() {
    return platform::isMainThread() && !platform::inRealtimeScope();
}

} // namespace

Player::Player(EngineHooksUse hooks)
    : idleSong_(std::make_unique<Song>(Song::Empty{})),
      playPosition_(std::make_unique<SongPosition>(*idleSong_, platform::LockRank::PlayPosition)) {
    for (std::atomic<bool>& enabled : trackEnabled_)
        enabled.store(true, std::memory_order_relaxed);
    if (hooks == EngineHooksUse::Install) {
        previousHooks_ = setEngineHooks(this);
        hooksInstalled_ = true;
    }
}

Player::~Player() {
    if (mixer_.active()) {
        listener_.store(nullptr);
        stop();
    }
    // A failed start may have left an output whose thread calls onTick.
    mixer_.stop();
    if (hooksInstalled_ && engineHooks() == this) setEngineHooks(previousHooks_);
}

void Player::setSettingsReader(PlayerSettingsReader reader) {
    settings_ = std::move(reader);
}

void Player::setSampleEditorWatch(std::weak_ptr<VoiceWatcher> watcher, std::uint32_t parameter) {
    // The mixer lets go of the old watcher here, not on the audio thread,
    // and under the same hold of the audio lock as the exchange: a tick in
    // between would hand the mixer the old watcher again, and the mixer's
    // later replacing it on the audio thread could free what it shares.
    std::weak_ptr<VoiceWatcher> previous;
    {
        std::lock_guard audio(audioLock());
        mixer_.clearWatch();
        previous = std::exchange(sampleEditor_, std::move(watcher));
        sampleEditorParameter_ = parameter;
    }
}

void Player::updateWatch(int track, bool editorsSound) {
    if (sampleEditor_.expired()) return;
    if (editorsSound)
        mixer_.watchVoice(track, sampleEditor_, sampleEditorParameter_);
    else if (mixer_.watchedVoice() == track)
        mixer_.unwatchVoice();
}

void Player::setMidi(PlayerMidi* midi) {
    midi_ = midi != nullptr ? midi : &silentMidi_;
}

Song* Player::song() const {
    return module_ != nullptr ? &module_->currentSong() : nullptr;
}

const Block* Player::blockAt(std::uint32_t block) const {
    const Song* current = song();
    return current != nullptr ? current->block(block) : nullptr;
}

bool Player::isPlayingSong() const {
    return playing_ && !playPosition_->blockMode();
}

bool Player::isPlayingBlock() const {
    return playing_ && playPosition_->blockMode();
}

PositionSnapshot Player::playPosition() const {
    return playPosition_->snapshot();
}

PlayState Player::currentPlayState() const {
    if (!playing_) return PlayState::Stopped;
    return playPosition_->blockMode() ? PlayState::PlayingBlock : PlayState::PlayingSong;
}

void Player::notify(PlayState state) {
    if (!mayCallListener()) {
        // Only the end of the song is noticed on the audio thread.
        if (state == PlayState::Stopped) notices_.songStopped();
        return;
    }
    deliverNotices(); // what the audio thread marked happened first
    if (PlayerListener* listener = listener_.load()) listener->playStateChanged(state);
}

void Player::deliverNotices() {
    notices_.deliver(listener_.load());
}

void Player::resetTracks() {
    for (TrackState& state : tracks_) {
        state = TrackState{};
        state.holdCounter = -1;
    }
}

// ---------------------------------------------------------------- transport

void Player::play(const PlayRequest& request) {
    Module* const module = request.module;
    const bool continuePlaying = request.continuePlaying;
    const bool blockMode = request.blockMode;
    const bool startPlaying = request.startPlaying;
    const bool render = request.render;
    if (module == nullptr) {
        if (mixer_.active()) stop();
        return;
    }
    Song& target = module->currentSong();

    // A continue on another module (one loaded meanwhile) starts afresh.
    if (mixer_.active() && continuePlaying && !render && module == module_) {
        // Live to playing, or song to block and back: tick, tracks and
        // timing stay as they are.
        std::lock_guard audio(audioLock());
        auto positionLock = target.position().lock();
        if (!playing_) {
            playPosition_->rebind(target);
            playPosition_->copyFrom(target.position());
        }
        playPosition_->setBlockMode(blockMode);
        playing_ = startPlaying;
        notify(currentPlayState());
        return;
    }

    if (mixer_.active()) stop();

    if (!render && !outputMutex_.owned() && !outputMutex_.tryLock())
        throw SX_Error_Misc(kBusyMessage);

    resetTracks();
    const PlayerSettings settings = readOutputSettings();
    sendClock_ = settings.sendSync != 0;
    sendStartStop_ = settings.sendSync == 2;
    render_ = render;

    blockDelay_ = 0;
    module_ = module;
    lastLine_ = lastBlock_ = 0;
    pendingJump_ = PendingJump::None;
    jumpTarget_ = 0;
    loopStart_ = loopCount_ = 0;
    endOfSong_ = false;
    endOffset_.reset();
    repeat_ = render && request.repeatPasses > 0
                  ? std::make_unique<SongRepeat>(request.repeatPasses)
                  : nullptr;
    repeatFound_ = false;
    repeatOffset_.reset();
    repeatMarks_.clear();
    if (repeat_) repeatMarks_.reserve(kRepeatMarks);
    channelCount_ = target.channels();
    tick_ = target.ticksPerLine(); // the first tick reads a line at once

    if (startPlaying) {
        if (!blockMode)
            target.position().positionCommand(continuePlaying ? 1 : 0);
        else if (!continuePlaying)
            target.position().positionCommand(6);
        target.position().setBlockMode(blockMode);
    }
    midi_->automaticGmOn();

    playPosition_->rebind(target);
    playPosition_->copyFrom(target.position());
    startPending_ = sendStartStop_;
    // The output fills its first regions as soon as the mixer starts it,
    // and those fills run our first ticks: everything a tick reads, playing
    // included, must be in place before. (Set after, the first ticks ran as
    // live ticks: the song began a few ticks late, out of step with a render.)
    playing_ = startPlaying;

    try {
        startMixer(render);
    } catch (...) {
        playing_ = false;
        module_ = nullptr;
        outputMutex_.unlock();
        notify(PlayState::Stopped);
        throw;
    }
    notify(currentPlayState());
}

void Player::startMixer(bool render) {
    Song& current = *song();
    MixerSettings settings;
    settings.mixingRate = outputRate_;
    settings.voices = channelCount_;
    settings.stereo = current.flag(songflag::Stereo);
    settings.mixLevel = static_cast<std::uint32_t>(std::max<int>(current.volumeAdjust(), 1));
    settings.freePanning = current.flag(songflag::FreePanning);
    softClipStarted_ = current.flag(songflag::SoftClipping);
    settings.bufferFrames = bufferSize_;
    settings.useDevice = !render;
    settings.preciseVolume = preciseVolume_;
    settings.smoothing = smoothing_;
    settings.interpolation = interpolation_ == 1 ? Interpolation::Sinc : Interpolation::Classic;
    mixer_.start(settings, TickTiming::of(current), current.effectGroups());
}

void Player::releaseEffectGroups() {
    mixer_.releaseEffectGroups();
}

void Player::stop() {
    const PlayerSettings settings = settings_ ? settings_() : playerSettingsFromOptions();
    mixer_.stop();
    {
        // A render (the song recorder) fills from its own thread, which
        // Mixer::stop does not end: what the fill reads changes under the
        // audio lock. (A device's timer is gone by now.)
        std::lock_guard audio(audioLock());
        playing_ = false;
        if (sendStartStop_) midi_->realtime(0xFC, false);
        if (!settings.killNotesByAllNotesOff) {
            for (int track = 0; track < kTracks; ++track)
                stopTrack(track);
        } else {
            for (TrackState& state : tracks_)
                if (state.midiNote != 0) state.midiNote = 0xFF;
            midi_->allNotesOff();
        }
        if (module_ != nullptr) releaseEffectGroups();
        module_ = nullptr;
        synthError_ = 0; // the fill writes it, under this lock
    }
    outputMutex_.unlock();
    notify(PlayState::Stopped);
    midi_->clearRunningStatus();
}

void Player::ensureSound() {
    if (!mixer_.active() && currentModule_ != nullptr)
        play({.module = currentModule_, .startPlaying = false});
}

void Player::suspend() {
    if (suspendCount_++ == 0 && outputMutex_.owned() && mixer_.active()) {
        mixer_.stop();
        releaseEffectGroups();
        suspendedOutput_ = true;
    }
}

void Player::resume() {
    if (suspendCount_ == 0) return;
    if (--suspendCount_ == 0 && suspendedOutput_) {
        suspendedOutput_ = false;
        reopen();
    }
}

PlayerSettings Player::readOutputSettings() {
    const PlayerSettings settings = settings_ ? settings_() : playerSettingsFromOptions();
    // A choice that names no rate keeps the previous rate.
    outputRate_ = outputRateOfChoice(settings.frequency).value_or(outputRate_);
    bufferSize_ = settings.bufferSize;
    preciseVolume_ = settings.preciseVolume;
    smoothing_ = settings.smoothing;
    interpolation_ = settings.interpolation;
    return settings;
}

void Player::reopen() {
    if (!outputMutex_.owned()) return;
    if (module_ == nullptr) {
        stop();
        return;
    }
    readOutputSettings();
    channelCount_ = song()->channels();
    mixer_.stop();
    startMixer(render_);
}

// --------------------------------------------------------------- live notes

void Player::queueLiveNote(std::uint8_t note, std::uint32_t track, std::uint32_t instrument) {
    {
        std::lock_guard live(liveLock_);
        if (liveNoteCount_ < kLiveNotes && note != 0) {
            for (LiveNote& entry : liveNotes_) {
                if (entry.note != 0) continue;
                entry = LiveNote{note, instrument, track};
                ++liveNoteCount_;
                break;
            }
        }
    }
    ensureSound();
}

void Player::previewRange(std::uint32_t track, const SampleData* sample, std::uint32_t rate,
                          std::uint32_t start, std::uint32_t length, bool loop) {
    {
        std::lock_guard audio(audioLock());
        preview_ = PreviewRequest{track, sample, rate, start, length, loop};
        previewPending_ = true;
    }
    ensureSound();
}

void Player::playLine(Module& module, std::uint32_t blockIndex, std::int32_t line) {
    const Block* block = module.currentSong().block(blockIndex);
    if (block == nullptr || line < 0 || line >= block->lines()) return;
    // Tracks to stop go through the queue too: the caller may hold the
    // song's position lock, which comes after the audio lock.
    bool queued = false;
    {
        std::lock_guard live(liveLock_);
        for (int track = 0; track < block->tracks() && track < kTracks; ++track) {
            const NoteCell& cell = block->note(line, track);
            const std::uint8_t effective = block->lastInstrumentAtOrAbove(line, track);
            if (cell.note >= 1 && cell.note <= note::LastValid && effective != 0) {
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
        if (entry.track < kTracks && module_ != nullptr) {
            TrackState& state = tracks_[entry.track];
            state.state = trackstate::Normal;
            state.lineNote = lineNoteOf(entry.note);
            if (state.lineNote != 0) state.currentNote = state.lineNote;
            state.instrument = entry.instrument;
            loadInstrumentDefaults(state, entry.instrument);
            triggerNote(static_cast<int>(entry.track), state.lineNote - 1, entry.instrument);
        }
        entry.note = 0;
        --liveNoteCount_;
        if (!playing_) midi_->flushNoteOns();
    }
}

void Player::takePreview() {
    previewPending_ = false;
    const PreviewRequest request = preview_;
    if (request.sample == nullptr || request.track >= kTracks) return;
    mixer_.startRange(static_cast<int>(request.track), SampleView::of(*request.sample),
                      request.start, request.length, request.loop);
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
    if (!on) requestTrackStop(track);
}

void Player::requestTrackStop(int track) {
    if (track < 0 || track >= kTracks) return;
    std::lock_guard live(liveLock_);
    trackStops_ |= std::uint64_t{1} << track;
}

void Player::takeTrackStops(std::uint64_t tracks) {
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
    if (state.midiNote == 0) {
        mixer_.stopVoice(track);
        return;
    }
    if (state.midiNoteSounding()) midi_->noteOff(state, mixer_.active());
    state.midiNote = 0xFF;
}

void Player::takeTrackLevels(std::span<float> levels) {
    int voices = 0;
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
        const std::uint32_t peak = measured.take(track);
        levels[t] = trackEnabled(track) ? static_cast<float>(peak) / VoiceLevels::kFullScale : 0.0f;
    }
}

void Player::stopVoicesUsing(const void* begin, std::size_t bytes) {
    std::lock_guard audio(audioLock());
    mixer_.stopVoicesUsing(begin, bytes);
    // A preview not started yet must not start on memory that is going.
    if (previewPending_ && preview_.sample != nullptr) {
        const auto* first = static_cast<const std::byte*>(begin);
        const std::byte* left = preview_.sample->channelData(0);
        if (left != nullptr && left >= first && left < first + bytes) {
            preview_.sample = nullptr;
            previewPending_ = false;
        }
    }
}

void Player::currentSongChanged(Song&) {
    // The position and effect groups in use belong to the old song: a song
    // change ends playing rather than reading a song that may be deleted.
    if (mixer_.active()) stop();
}

void Player::mixSettingsChanged(Song& changed) {
    // Another song (one an import is building, say) leaves the sound alone.
    if (!mixer_.active() || &changed != song()) return;
    // Soft clipping is the device output's conversion, chosen when it opens:
    // only a change of it reopens the output (one click of the song's flag).
    if (changed.flag(songflag::SoftClipping) != softClipStarted_ && outputMutex_.owned()) {
        reopen();
        return;
    }
    // The mixer swaps in tables built for the new level; sound output goes
    // on (reopening the device here left a gap at every step of the dialog).
    mixer_.setMixLevel(static_cast<std::uint32_t>(std::max<int>(changed.volumeAdjust(), 1)),
                       changed.flag(songflag::FreePanning));
}

void Player::gmModeChanged(Song& song, bool on) {
    midi_->gmModeChanged(song, on);
}

void Player::midiRoutingChanged() {
    midi_->routingChanged();
}

void Player::resyncPosition() {
    Song* current = song();
    if (current == nullptr || !playing_) return;
    if (EventScheduler* scheduler = scheduler_.load()) scheduler->cancelPlayerEvents();
    std::lock_guard audio(audioLock());
    auto positionLock = current->position().lock();
    const bool blockMode = playPosition_->blockMode();
    playPosition_->copyFrom(current->position());
    playPosition_->setBlockMode(blockMode);
}

void Player::setPendingJump(PendingJump kind, std::int32_t target) {
    pendingJump_ = kind;
    jumpTarget_ = target;
}

void Player::tempoChanged() {
    if (const Song* current = song()) mixer_.setTickLength(TickTiming::of(*current));
}

void Player::stopPlayingFromSong() {
    endOfSong_ = true;
    if (playing_) markEnd();
    playing_ = false;
    notify(PlayState::Stopped);
}

void Player::markEnd() {
    if (!endOffset_) endOffset_ = mixer_.tickOffset();
}

std::optional<std::uint32_t> Player::takeEndOffset() {
    std::lock_guard audio(audioLock());
    auto offset = endOffset_;
    endOffset_.reset();
    return offset;
}

std::optional<std::uint32_t> Player::takeRepeatOffset() {
    std::lock_guard audio(audioLock());
    // The lines the last fill read are counted here, outside it: the table
    // of lines grows as they come (and fill must not allocate).
    for (const RepeatMark& mark : repeatMarks_) {
        if (repeatFound_ || !repeat_) break;
        if (repeat_->lineRead(mark.state)) {
            repeatFound_ = true;
            repeatOffset_ = mark.offset;
        }
    }
    repeatMarks_.clear(); // keeps its capacity
    auto offset = repeatOffset_;
    repeatOffset_.reset();
    return offset;
}

void Player::countLineForRepeat() {
    if (!repeat_ || repeatFound_) return;
    // More lines in one fill than the marks hold (a huge fill of a fast
    // song) go uncounted: the end is then found a pass later, never early.
    if (repeatMarks_.size() == repeatMarks_.capacity()) return;
    const PositionSnapshot at = playPosition_->snapshot();
    const LineState state{at.section,
                          at.sequence,
                          at.position,
                          at.block,
                          at.line,
                          loopCount_,
                          loopCount_ != 0 ? loopStart_ : -1};
    repeatMarks_.push_back(RepeatMark{state, mixer_.tickOffset()});
}

// ------------------------------------------------------------------ notes

void Player::loadInstrumentDefaults(TrackState& state, std::uint32_t instrument) const {
    if (module_ == nullptr || instrument >= static_cast<std::uint32_t>(Module::kSlots)) return;
    const Instrument& record = module_->instrument(static_cast<int>(instrument));
    state.volume = static_cast<std::uint8_t>(std::min<std::uint32_t>(record.volume(), 127));
    state.hold = record.hold();
    state.decay = record.decay();
    state.transpose = record.transpose();
    state.finetune = record.finetune();
    state.startOffset = 0;
    state.flags = 0;
}

void Player::triggerNote(int track, int n, std::uint32_t instrument) {
    if (track < 0 || track >= kTracks || module_ == nullptr ||
        instrument >= static_cast<std::uint32_t>(Module::kSlots))
        return;
    const Instrument& record = module_->instrument(static_cast<int>(instrument));
    SampleData* data = module_->sampleData(static_cast<int>(instrument));
    const bool hasSound = data != nullptr && (data->isSynthSound() || data->length() > 0);
    if (!hasSound && !record.isMidi()) return;
    if (record.flag(instflag::Disabled)) {
        stopTrack(track);
        return;
    }
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    const Song& current = *song();

    // A note-off taken as a live note (line note 0): the sounding note ends,
    // or is released when its volume envelope carries it on.
    if (n < 0) {
        if (state.midiNoteSounding()) {
            midi_->noteOff(state, true);
            state.midiNote = 0;
        } else if (!record.isMidi() && !releaseEnvelopes(state.envelopes)) {
            stopTrack(track);
        }
        return;
    }

    if (n < 0x80) {
        n += current.playTranspose() + record.transpose();
        while (n > 127)
            n -= 12;
        while (n < 0)
            n += 12;
    }
    if (state.midiNoteSounding()) {
        midi_->noteOff(state, true);
        state.midiNote = 0;
    }
    if (record.isMidi()) {
        midi_->noteOn(track, state, n, record);
        state.midiInstrument = true;
        return;
    }
    // Every note plays at its own pitch: the pitch table holds all 127.
    if (static_cast<std::uint32_t>(track) >= channelCount_) return;

    state.latchedDecay = state.decay;
    state.fadeStep = 0;
    state.vibratoPhase = 0;
    state.frequency = static_cast<std::int32_t>(Mixer::rateForNote(n + 1, record));
    state.midiInstrument = false;
    startEnvelopes(state.envelopes, record.envelopes());

    const SynthSound* synth = data->isSynthSound() ? static_cast<const SynthSound*>(data) : nullptr;
    if (synth != nullptr) {
        if (state.soundKind != soundkind::Synthetic) mixer_.armWaveformStart(track);
        state.soundKind = synth->isHybrid() ? soundkind::Hybrid : soundkind::Synthetic;
    } else {
        state.soundKind = soundkind::Sampled;
    }

    if (state.soundKind != soundkind::Synthetic) {
        std::uint32_t mode = 0;
        if (record.flag(instflag::Loop)) mode |= playmode::Loop;
        if (state.flags & trackflag::PlayBackwards) mode |= playmode::Backwards;
        if (record.flag(instflag::PingPong)) mode |= playmode::PingPong;
        // The start offset counts bytes of one channel's data.
        const std::uint32_t offset = state.startOffset / data->bytesPerFrameAndChannel();
        mixer_.startSample(track, SampleView::of(*data), offset, record.loopStart(),
                           record.loopLength(), mode);
    }
    updateWatch(track, module_->currentInstrument() == static_cast<int>(instrument));
    if (synth != nullptr) synthStart(*this, track, state, *synth, n);
}

void Player::retriggerNote(int track) {
    if (track < 0 || track >= kTracks) return;
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    if (state.lineNote == 0) return;
    if (state.holdCounter >= 0)
        state.holdCounter += tick_;
    else
        state.holdCounter = state.hold != 0 ? static_cast<std::int32_t>(state.hold) : -1;
    triggerNote(track, state.lineNote - 1, state.instrument);
}

void Player::updateVoice(int track) {
    if (track < 0 || track >= kTracks) return;
    TrackState& state = tracks_[static_cast<std::size_t>(track)];
    if (state.state != trackstate::Normal) return;
    const EnvelopeTick envelope = stepEnvelopes(state.envelopes);
    if (envelope.silent) {
        // The fade-out has reached silence: the note is over.
        state.envelopes.active = false;
        state.soundKind = soundkind::Sampled;
        mixer_.stopVoice(track);
        return;
    }
    const std::int64_t rate =
        state.soundKind != soundkind::Sampled ? synthRate(*this, track, state) : state.frequency;
    VoiceOutput& output = voiceOutputs_[static_cast<std::size_t>(track)];
    output.rate = shiftedRate(rate + state.arpeggioOffset + state.pitchOffset, envelope.pitch);
    mixer_.setFrequency(track, output.rate);
    int volume = state.volume;
    if (state.volumeOverride != 0) {
        volume = state.volumeOverride - 1;
        state.volumeOverride = 0;
    }
    const Song& current = *song();
    const int level = volume * current.trackVolume(track) * current.masterVolume();
    // Without envelopes the scale is whole and this is level / 4096.
    const auto scaled = static_cast<int>(std::int64_t{level} * envelope.volume /
                                         (EnvelopeTick::kVolumeScale * 4096));
    output.volume = scaled;
    output.pan = envelopePan(current.trackPan(track), envelope.panning);
    mixer_.setVolumePan(track, scaled, output.pan);
    state.arpeggioOffset = 0;
    state.pitchOffset = 0;
}

// -------------------------------------------------------------------- tick

void Player::onTick() {
    Song* current = song();
    if (current == nullptr) return;
    // fill already holds the audio lock; the position lock comes second.
    std::lock_guard audio(audioLock());
    auto positionLock = current->position().lock();

    bool liveWaiting = false;
    std::uint64_t stops = 0;
    {
        std::lock_guard live(liveLock_);
        liveWaiting = liveNoteCount_ > 0;
        stops = std::exchange(trackStops_, 0);
    }
    // Stops asked for before the notes queued after them.
    if (stops != 0) takeTrackStops(stops);
    if (liveWaiting) takeLiveNotes();
    if (previewPending_) takePreview();

    if (!playing_ && endOfSong_) {
        // Command 0FFE stopped the song last tick: the output winds down as
        // after a "Stop playing" entry (its end was marked at the command).
        mixer_.setFinished(true);
        return;
    }
    if (!playing_) {
        const int tracks = static_cast<int>(std::min<std::uint32_t>(channelCount_, kTracks));
        for (int track = 0; track < tracks; ++track)
            updateVoice(track);
        return;
    }

    const std::int32_t line = playPosition_->line();
    if (sendClock_) {
        if (startPending_) {
            startPending_ = false;
            midi_->realtime(0xFA, true);
        }
        midi_->realtime(0xF8, true);
    }

    if (++tick_ >= current->ticksPerLine()) {
        tick_ = 0;
        if (endOfSong_) {
            // The last line has had its time: the output winds down.
            markEnd();
            mixer_.setFinished(true);
            notify(PlayState::Stopped);
            return;
        }
        const bool readNow = blockDelay_ == 0 || --blockDelay_ == 0;
        if (readNow) {
            countLineForRepeat();
            if (const Block* block = blockAt(playPosition_->block())) readLine(*block, line);
            lastLine_ = line;
            lastBlock_ = static_cast<std::int32_t>(playPosition_->block());
            advancePosition();
        }
        if (const Block* block = blockAt(playPosition_->block())) holdLookAhead(*block);
    }

    const Block* block = blockAt(static_cast<std::uint32_t>(lastBlock_));
    if (block == nullptr) return;
    const int tracks = std::min(block->tracks(), kTracks);
    for (int track = 0; track < tracks; ++track)
        holdAndDecay(track, tracks_[static_cast<std::size_t>(track)]);
    runEveryTickCommands(*block);
    for (int track = 0; track < tracks; ++track)
        updateVoice(track);
    midi_->flushNoteOns();
}

void Player::readLine(const Block& block, std::int32_t line) {
    if (line < 0 || line >= block.lines()) return;
    const int tracks = std::min(block.tracks(), kTracks);
    for (int track = 0; track < tracks; ++track) {
        TrackState& state = tracks_[static_cast<std::size_t>(track)];
        if (!trackEnabled_[static_cast<std::size_t>(track)].load(std::memory_order_relaxed)) {
            state.state = trackstate::HeldOff;
            continue;
        }
        state.state = trackstate::Normal;
        const NoteCell& cell = block.note(line, track);
        state.lineNote = lineNoteOf(cell.note);
        if (state.lineNote != 0) state.currentNote = state.lineNote;
        if (cell.instrument >= 1 && cell.instrument <= Module::kSlots) {
            state.instrument = cell.instrument - 1u;
            loadInstrumentDefaults(state, state.instrument);
        }
        if (cell.note == note::Off) state.flags |= trackflag::Release;
    }

    // Every command of the line acts before any note of it starts.
    const CommandTable& table = commandTable();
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
        state.holdCounter = state.hold != 0 ? static_cast<std::int32_t>(state.hold) : -1;
        triggerNote(track, state.lineNote - 1, state.instrument);
    }
    sendPositionMarker();
}

void Player::sendPositionMarker() {
    if (EventScheduler* scheduler = scheduler_.load())
        scheduler->addPlayerEvent(mixer_.tickOffsetMs(), encodePosition(playPosition_->snapshot()));
}

void Player::setEventScheduler(EventScheduler* scheduler) {
    scheduler_.store(scheduler);
}

void Player::positionMarkerHeard(const PositionSnapshot& position) {
    if (!mayCallListener()) {
        notices_.positionHeard(position);
        return;
    }
    deliverNotices();
    if (PlayerListener* listener = listener_.load()) listener->positionHeard(position);
}

void Player::soundSkipped(std::uint32_t skips) {
    if (!mayCallListener()) {
        notices_.soundSkipped(skips);
        return;
    }
    deliverNotices();
    if (PlayerListener* listener = listener_.load()) listener->soundSkipped(skips);
}

PlayerEvent Player::encodePosition(const PositionSnapshot& position) {
    PlayerEvent event;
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
    pendingJump_ = PendingJump::None;
    // A "Stop playing" entry leaves the position on the last line played.
    if (endOfSong_)
        playPosition_->setSeveral(before.section, before.sequence, before.position, before.block,
                                  before.line);
}

void Player::holdLookAhead(const Block& block) {
    const std::int32_t line = playPosition_->line();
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
        if (instrumentOnly || portamento) state.holdCounter += ticks;
    }
}

void Player::holdAndDecay(int track, TrackState& state) {
    const auto releaseDue = [&state] {
        if (state.flags & trackflag::Release) return true;
        return state.holdCounter >= 0 && --state.holdCounter < 0;
    };
    if (state.midiNoteSounding()) {
        state.state = trackstate::HeldOff;
        if (releaseDue()) {
            state.flags &= static_cast<std::uint8_t>(~trackflag::Release);
            stopTrack(track);
        }
        return;
    }
    if (releaseDue()) {
        state.flags &= static_cast<std::uint8_t>(~trackflag::Release);
        // A volume envelope carries a released note on to its fade-out.
        const bool carriedOn = releaseEnvelopes(state.envelopes);
        if (state.soundKind != soundkind::Sampled) {
            synthRelease(state);
        } else {
            state.fadeStep = state.latchedDecay * 2;
            if (state.fadeStep == 0 && !carriedOn) stopTrack(track);
        }
    }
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
            if (state.midiInstrument && midi_->command(track, state, cell, tick_)) continue;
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

} // namespace sx
