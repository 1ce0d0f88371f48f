/*
 * Builds the device-backed audio output and ties it to the player. The mixer's output factory
 * makes a DeviceAudioOutput from playback settings, adjusted for the song's soft-clipping flag.
 * That output wraps a DeviceOutput whose mix source pulls samples from the Mixer. Its event
 * scheduler is handed to the player, and PlayerDelivery sends due events back to the player as
 * position markers and MIDI messages. A process-wide inactive flag is kept, so outputs created
 * later start in the same state.
 */
#include "player/device_glue.h"

#include "player/player.h"

#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/device_output.h"
#include "audio/pcm_convert.h"
#include "model/song.h"
#include "platform/audio/audio_device.h"

#include <atomic>
#include <optional>

namespace sx {

namespace {

// Whether the program is inactive; an output made while it is starts so.
std::atomic<bool> programInactive{false};

// Due events go back to the player: positions to its listener, MIDI
// messages to its MIDI side.
class PlayerDelivery final : public EventDelivery {
public:
    explicit PlayerDelivery(Player& player) : player_(player) {}
    void playerEvent(const PlayerEvent& event) override {
        // The event carries an encoded position; Player::decodePosition turns it back into the
        // position the listener gets.
        player_.positionMarkerHeard(Player::decodePosition(event));
    }
    void shortMessage(std::int32_t port, std::uint32_t message) override {
        player_.midi().sendNow(port, message);
    }
    void storedMessage(std::uint32_t slot) override { player_.midi().sendStored(slot); }

private:
    Player& player_;
};

// The mixer's view of a DeviceOutput; skips go to the player's listener.
class DeviceAudioOutput final : public AudioOutput, public SkipListener {
public:
    DeviceAudioOutput(Player& player, Mixer& mixer, const PlaybackSettings& settings, bool stereo,
                      std::uint32_t rate)
        : player_(player), delivery_(player) {
        MixSource source;
        source.context = &mixer;
        // The device asks in bytes and the mixer fills 32-bit samples, so 4096 bytes become a span
        // of 1024; a null buffer gives an empty span.
        source.fill = [](void* context, std::int32_t* buffer, std::size_t bytes32) {
            static_cast<Mixer*>(context)->fill(
                std::span(buffer, buffer == nullptr ? 0 : bytes32 / 4));
        };
        source.prepare = [](void* context, std::uint32_t frames) {
            static_cast<Mixer*>(context)->prepareEffectGroups(frames);
            // Always reports success after the mixer has prepared its effect groups for the coming
            // frames.
            return true;
        };
        output_ = DeviceOutput::create(settings, stereo, rate, source);
        // Delivery and skip listener are wired before the player receives the scheduler, so events
        // it schedules from then on have somewhere to go.
        output_->scheduler().setDelivery(&delivery_);
        output_->setSkipListener(this);
        player_.setEventScheduler(&output_->scheduler());
        if (programInactive.load()) output_->setInactive(true);
    }
    ~DeviceAudioOutput() override {
        // The player drops its scheduler pointer first, because the scheduler belongs to output_
        // and is gone once output_ is reset.
        player_.setEventScheduler(nullptr);
        output_.reset(); // stops the timer before the delivery goes
    }
    [[nodiscard]] std::uint32_t rate() const override { return output_->rate(); }
    void start(std::uint32_t bufferFrames, EffectGroupSet&) override {
        // A failed device start surfaces as an SX_Error_Nomem exception instead of a return value.
        if (!output_->start(bufferFrames)) throw SX_Error_Nomem();
    }
    void setInactive(bool inactive) override { output_->setInactive(inactive); }
    void soundSkipped(std::uint32_t skips) override { player_.soundSkipped(skips); }

private:
    Player& player_;
    PlayerDelivery delivery_;
    std::unique_ptr<DeviceOutput> output_;
};

} // namespace

void setOutputInactive(Player& player, bool inactive) {
    // The flag is stored before the current output is told, so an output created afterwards also
    // starts inactive.
    programInactive = inactive;
    if (AudioOutput* output = player.mixer().output()) output->setInactive(inactive);
}

PlaybackSettings playbackSettingsFromOptions() {
    const Options& table = options();
    const auto get = [&table](std::uint32_t key) {
        return static_cast<std::uint32_t>(table.get(key));
    };
    PlaybackSettings settings;
    // Every option is read as an integer; the switches below count as on when nonzero.
    settings.device = get(optkey::PlaybackOutputDevice);
    settings.resolution = get(optkey::PlaybackResolution);
    settings.clippingMode = get(optkey::PlaybackClippingMode);
    settings.fillSizeSolid = get(optkey::PlaybackFillSizeSolid);
    settings.fillSizeResponsive = get(optkey::PlaybackFillSizeResponsive);
    settings.switchWhenInactive = get(optkey::PlaybackSwitchToSolidModeWhenInactive) != 0;
    settings.responsive = get(optkey::PlaybackResponsive) != 0;
    settings.updateInterval = get(optkey::PlaybackUpdateInterval);
    settings.initialFillSize = get(optkey::PlaybackInitialFillSize);
    settings.mixToPrimary = get(optkey::PlaybackMixToPrimaryBuffer) != 0;
    settings.priority = get(optkey::PlaybackPriority);
    settings.bufferSize = get(optkey::PlaybackBufferSize);
    return settings;
}

namespace {

// A song that asks for soft clipping gets it where "Normal" would cut flat.
PlaybackSettings forSong(const Player& player, PlaybackSettings settings) {
    const Song* song = player.song();
    // Only Normal is upgraded: a song flagged for soft clipping under Normal plays with kClipSoft,
    // and any other chosen mode is kept.
    if (settings.clippingMode == kClipNormal && song != nullptr &&
        song->flag(songflag::SoftClipping))
        settings.clippingMode = kClipSoft;
    return settings;
}

} // namespace

void useDeviceOutput(Player& player, const PlaybackSettings& settings) {
    player.mixer().setOutputFactory(
        [&player, settings](Mixer& mixer, bool stereo, std::uint32_t rate) {
            return std::make_unique<DeviceAudioOutput>(player, mixer, forSong(player, settings),
                                                       stereo, rate);
        });
}

void useDeviceOutput(Player& player) {
    // The options are read again for every output made, so changes to them apply from the next
    // start.
    player.mixer().setOutputFactory([&player](Mixer& mixer, bool stereo, std::uint32_t rate) {
        return std::make_unique<DeviceAudioOutput>(
            player, mixer, forSong(player, playbackSettingsFromOptions()), stereo, rate);
    });
}

bool audioDevicePresent() {
    return !platform::audio::audioSystem().devices().empty();
}

std::string soundSkippedText(std::uint32_t skips) {
    // For example, 1 gives "skipped once" and 3 gives "skipped 3 times".
    return "Playback fell behind the sound device and skipped " +
           (skips == 1 ? std::string("once") : std::to_string(skips) + " times") +
           ". Larger fill sizes in Playback Settings may help.";
}

} // namespace sx
