#include "player/player.h"

#include "app/errors.h"
#include "audio/playback_settings.h"
#include "model/module.h"
#include "model/song.h"
#include "platform/main_thread.h"
#include "platform/realtime_scope.h"

#include <algorithm>

namespace sx {

namespace {

// The listener is called at once only on the main thread outside a fill;
// anywhere else (the audio and timer threads, a fill a test runs on the main
// thread) what happened is marked for the main thread.
bool mayCallListener() {
    return platform::isMainThread() && !platform::inRealtimeScope();
}

} // namespace

Player::Player()
    : idleSong_(std::make_unique<Song>(Song::Empty{})),
      playPosition_(std::make_unique<SongPosition>(*idleSong_, platform::LockRank::PlayPosition)) {
    for (std::atomic<bool>& enabled : trackEnabled_)
        enabled.store(true, std::memory_order_relaxed);
    ownLink_->attach(*this);
}

Player::~Player() {
    if (mixer_.active()) {
        listener_.store(nullptr);
        stop();
    }
    // A failed start may have left an output whose thread calls onTick.
    mixer_.stop();
    linkTo(playingLink_, nullptr);
    linkTo(currentLink_, nullptr);
    ownLink_->detach(*this);
}

void Player::setCurrentModule(Module* module) {
    currentModule_ = module;
    linkTo(currentLink_, module);
}

void Player::linkTo(std::shared_ptr<EngineLink>& place, Module* module) {
    std::shared_ptr<EngineLink> next = module != nullptr ? module->engineLink() : nullptr;
    if (next == place) return;
    std::shared_ptr<EngineLink> old = std::exchange(place, std::move(next));
    if (place) place->attach(*this);
    if (old && old != currentLink_ && old != playingLink_) old->detach(*this);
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
    // A listener that stopped the player on one of them has heard the stop:
    // the start it cut short is no news.
    if (state != PlayState::Stopped && !mixer_.active()) return;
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
        {
            std::lock_guard audio(audioLock());
            auto positionLock = target.position().lock();
            if (!playing_) {
                playPosition_->rebind(target);
                playPosition_->copyFrom(target.position());
            }
            playPosition_->setBlockMode(blockMode);
            playing_ = startPlaying;
        }
        // The listener is told after the locks: it may stop the player,
        // which deletes the device output and waits for its threads.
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
    linkTo(playingLink_, module);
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
        linkTo(playingLink_, nullptr);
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
        linkTo(playingLink_, nullptr); // with module_: another thread may stop too
        synthError_ = 0;               // the fill writes it, under this lock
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
} // namespace sx
