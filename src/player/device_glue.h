#pragma once
// Connects the player to the audio device: the mixer's output factory makes
// a DirectSoundOutput from the "Playback:" options, and position markers
// come back to the player's listener as they are heard.

namespace sx {

class Player;

// Makes the player's starts (other than renders) play through the device.
void useDeviceOutput(Player& player);
// Whether the sound system lists an output device at all.
bool audioDevicePresent();

} // namespace sx
