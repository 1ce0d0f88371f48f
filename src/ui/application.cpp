#include "ui/application.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/options.h"
#include "audio/mixer.h"
#include "midi/output/midi_options.h"
#include "midi/output/midi_output.h"
#include "model/module.h"
#include "platform/audio/audio_device.h"
#include "platform/midi/midi_port.h"
#include "player/device_glue.h"
#include "player/player_midi.h"
#include "shell/module_saving.h"
#include "ui/midi_input_link.h"

#include <QTimer>

namespace sx::ui {

SonorixApp::SonorixApp() {
    useDeviceOutput(player_);
    midi_ = std::make_unique<MidiOutput>(platform::midi::midiSystem(),
                                         platform::audio::audioSystem().timers());
    playerMidi_ = std::make_unique<PlayerMidiOutput>(player_, *midi_);
    player_.setMidi(playerMidi_.get());
    connectMidiOptions(options(), *midi_);
    midiInput_ = std::make_unique<MidiInputLink>(platform::midi::midiSystem());
    player_.setListener(this);
    player_.setCurrentModule(&editor_.liveModule());
    previousObserver_ = setChangeObserver(this);
    // The one way notices of other threads reach the windows: polled, so
    // that those threads never post, lock or allocate for it.
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setInterval(kNoticeMs);
    connect(noticeTimer_, &QTimer::timeout, this, [this] { takeNotices(); });
    noticeTimer_->start();
}

SonorixApp::~SonorixApp() {
    player_.stop();
    player_.setListener(nullptr);
    midiInput_.reset();
    midi_->setMidiActive(false, nullptr);
    disconnectMidiOptions(options());
    player_.setMidi(nullptr);
    setChangeObserver(previousObserver_);
    (void)deliverPostedChanges(); // to nobody: the next observer starts afresh
}

bool SonorixApp::saveInPlace() const {
    return !modulePath_.empty() && isSonorixModulePath(modulePath_);
}

void SonorixApp::replaceModule(std::unique_ptr<Module> next, std::string path) {
    if (recording_) throw SX_Error_Misc(kRecordingRefusal);
    player_.stop();
    Module* incoming = next.get();
    std::unique_ptr<Module> old = editor_.replaceModule(std::move(next));
    player_.setCurrentModule(incoming);
    // A module with MIDI instruments switches MIDI Active on.
    if (!midi_->moduleLoaded(*incoming)) showStatus(MidiOutput::kOpenFailedText);
    old.reset(); // the player has let go of it
    modulePath_ = std::move(path);
    notifyChange(ModelChange::Module);
}

void SonorixApp::play(bool blockMode, bool continuePlaying) {
    // A recording plays a copy through a player of its own: this one is free.
    soundStarts_.run([&] {
        player_.play(PlayRequest{
            .module = &liveModule(), .continuePlaying = continuePlaying, .blockMode = blockMode});
    });
}

void SonorixApp::stop() {
    player_.stop();
}

void SonorixApp::setInactive(bool inactive, bool freezeScrolling) {
    follower_.setFrozen(inactive && freezeScrolling);
    setOutputInactive(player_, inactive);
}

void SonorixApp::changed(const ChangeEvent& change) {
    if (onChange) onChange(change);
    emit moduleChanged(change);
}

void SonorixApp::takeNotices() {
    (void)deliverPostedChanges();
    player_.deliverNotices();
}

void SonorixApp::playStateChanged(PlayState state) {
    // A new start or a stop: what was heard before no longer shows.
    follower_.forgetHeard();
    emit playingChanged(state);
}

void SonorixApp::stopRequested() {
    player_.stop();
}

void SonorixApp::positionHeard(const PositionSnapshot& position) {
    if (player_.playing()) follower_.positionHeard(liveModule(), position);
}

void SonorixApp::soundSkipped(std::uint32_t skips) {
    showStatus(soundSkippedText(skips));
}

} // namespace sx::ui
