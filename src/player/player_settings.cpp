/*
 * Reads the options table into the player's playback settings and into the record-as-sample
 * settings, taking fresh values on each call.
 */
#include "player/player_hooks.h"
#include "player/song_recorder.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"

#include <algorithm>

namespace sx {

PlayerSettings playerSettingsFromOptions() {
    const Options& table = options();
    PlayerSettings settings;
    settings.frequency = static_cast<std::uint32_t>(table.get(optkey::PlaybackFrequency));
    settings.bufferSize = static_cast<std::uint32_t>(table.get(optkey::PlaybackBufferSize));
    settings.device = static_cast<std::uint32_t>(table.get(optkey::PlaybackOutputDevice));
    // Boolean options are true for any nonzero value.
    settings.preciseVolume = table.get(optkey::PlaybackFull16BitSampleVolume) != 0;
    settings.smoothing = table.get(optkey::PlaybackSmoothing) != 0;
    settings.interpolation = static_cast<std::uint32_t>(table.get(optkey::PlaybackInterpolation));
    settings.sendSync = static_cast<std::uint32_t>(table.get(optkey::MidiSendSync));
    settings.killNotesByAllNotesOff = table.get(optkey::MidiKillNotesByAllNotesOff) != 0;
    return settings;
}

RecordSettings recordSettingsFromOptions() {
    const Options& table = options();
    RecordSettings settings;
    const auto format = table.get(optkey::RecordAsSampleFileFormat);
    // The file format option is clamped to 0..4, so an out-of-range value picks the nearer end.
    settings.format = static_cast<RecordFormat>(std::clamp(format, 0, 4));
    // Sample format 1 gives 24 bits and 2 gives 32 bits; any other value follows the playback
    // resolution, where 0 gives 8 bits and anything else gives 16.
    switch (table.get(optkey::RecordAsSampleSampleFormat)) {
    case 1:
        settings.bits = 24;
        break;
    case 2:
        settings.bits = 32;
        break;
    default:
        settings.bits = table.get(optkey::PlaybackResolution) == 0 ? 8 : 16;
        break;
    }
    settings.speedPercent =
        static_cast<std::uint32_t>(table.get(optkey::RecordAsSampleRecordingSpeed));
    // The pass count is used only when stopping at song end is set; otherwise it is 0.
    settings.repeatPasses =
        table.get(optkey::RecordAsSampleStopAtSongEnd) != 0
            ? static_cast<std::uint32_t>(table.get(optkey::RecordAsSamplePasses))
            : 0;
    settings.fadeSeconds = table.get(optkey::RecordAsSampleFadeSeconds);
    return settings;
}

} // namespace sx
