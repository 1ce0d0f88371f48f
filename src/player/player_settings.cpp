#include "player/player_hooks.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"

namespace sx {

PlayerSettings playerSettingsFromOptions() {
    const Options& table = options();
    PlayerSettings settings;
    settings.frequency = static_cast<std::uint32_t>(table.get(optkey::PlaybackFrequency));
    settings.bufferSize = static_cast<std::uint32_t>(table.get(optkey::PlaybackBufferSize));
    settings.device = static_cast<std::uint32_t>(table.get(optkey::PlaybackDirectSoundDevice));
    settings.preciseVolume = table.get(optkey::PlaybackFull16BitSampleVolume) != 0;
    settings.smoothing = table.get(optkey::PlaybackSmoothing) != 0;
    settings.sendSync = static_cast<std::uint32_t>(table.get(optkey::MidiSendSync));
    settings.killNotesByAllNotesOff = table.get(optkey::MidiKillNotesByAllNotesOff) != 0;
    return settings;
}

} // namespace sx
