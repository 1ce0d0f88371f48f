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

#include <algorithm>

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
    player_.setCurrentModule(&editor_.module());
    previousObserver_ = setChangeObserver(this);
}

SonorixApp::~SonorixApp() {
    player_.stop();
    player_.setListener(nullptr);
    midiInput_.reset();
    midi_->setMidiActive(false, nullptr);
    disconnectMidiOptions(options());
    player_.setMidi(nullptr);
    setChangeObserver(previousObserver_);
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
    // The recording drives the player itself.
    if (recording_) {
        showStatus(kRecordingRefusal);
        return;
    }
    soundStarts_.run([&] {
        player_.play(PlayRequest{
            .module = &module(), .continuePlaying = continuePlaying, .blockMode = blockMode});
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

void SonorixApp::posted(const ChangeEvent& change) {
    {
        std::lock_guard lock(postedLock_);
        // A change already waiting is not queued twice.
        if (std::find(postedChanges_.begin(), postedChanges_.end(), change) == postedChanges_.end())
            postedChanges_.push_back(change);
    }
    postedCall_.post();
}

void SonorixApp::deliverPosted() {
    std::vector<ChangeEvent> due;
    {
        std::lock_guard lock(postedLock_);
        due.swap(postedChanges_);
    }
    for (const ChangeEvent& change : due)
        changed(change);
}

void SonorixApp::playStateChanged(PlayState state) {
    postWhileAlive(alive_, [this, state] { emit playingChanged(state); });
}

void SonorixApp::stopRequested() {
    postWhileAlive(alive_, [this] { player_.stop(); });
}

void SonorixApp::positionHeard(const PositionSnapshot& position) {
    {
        std::lock_guard lock(heardLock_);
        heard_ = position;
    }
    heardCall_.post();
}

void SonorixApp::soundSkipped(std::uint32_t skips) {
    skips_ = skips;
    skipCall_.post();
}

void SonorixApp::showSkips() {
    showStatus(soundSkippedText(skips_.load()));
}

void SonorixApp::applyHeardPosition() {
    std::optional<PositionSnapshot> heard;
    {
        std::lock_guard lock(heardLock_);
        heard.swap(heard_);
    }
    if (heard && player_.playing()) follower_.positionHeard(module(), *heard);
}

} // namespace sx::ui
