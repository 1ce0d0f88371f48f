#pragma once
// Connects the player to the audio device: the mixer's output factory makes
// a DeviceOutput from the "Playback:" options, position markers come
// back to the player's listener when they are heard, and MIDI messages to
// its MIDI side.

#include "audio/playback_settings.h"

#include <cstdint>
#include <string>

namespace sx {

class Player;

// The "Playback:" options as the device output takes them.
PlaybackSettings playbackSettingsFromOptions();
// Makes the player's starts (other than renders) play through the device.
// `settings` overrides the options (tests and tools).
void useDeviceOutput(Player& player);
void useDeviceOutput(Player& player, const PlaybackSettings& settings);
// The program was deactivated or activated: tells the device output now and
// every output made later, until it changes again.
void setOutputInactive(Player& player, bool inactive);
// Whether the sound system lists an output device at all.
bool audioDevicePresent();
// What the user is told when the device ran past the sound written for it.
std::string soundSkippedText(std::uint32_t skips);

} // namespace sx
