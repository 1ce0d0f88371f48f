#include "player/import_leveling.h"

#include "model/module.h"
#include "model/song.h"
#include "player/level_meter.h"
#include "player/player.h"
#include "player/song_recorder.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

constexpr double kFullScale = 32768;

// The gain that brings a song measured at `lufs` with its loudest value
// `peak` to the target: raising stops where the peak would pass the
// ceiling (never below the format's own level), lowering is free.
double levelingGain(double lufs, double peak, const ImportLeveling& leveling) {
    const double wanted = std::pow(10.0, (leveling.targetLufs - lufs) / 20);
    if (wanted <= 1 || peak <= 0) return wanted;
    const double ceiling = kFullScale * std::pow(10.0, leveling.peakCeilingDb / 20);
    return std::max(1.0, std::min(wanted, ceiling / peak));
}

} // namespace

SongLeveling levelImportedSong(Module& module, std::size_t song, const ImportLeveling& leveling,
                               const LevelingProgress& progress) {
    Song& target = *module.song(song);
    SongLeveling result;
    result.volumeAdjustBefore = result.volumeAdjustAfter = target.volumeAdjust();

    // Playing changes what the song's commands set (tempo, pans, volumes):
    // a copy plays, from the song's start.
    const std::unique_ptr<Module> copy = module.copy();
    copy->setCurrentSong(song);
    Player player; // attached to the copy alone
    player.setSettingsReader([&leveling] {
        PlayerSettings settings;
        settings.frequency = leveling.frequency;
        return settings;
    });
    const double voices = std::max(1.0, static_cast<double>(target.channels()));
    const double seconds = std::min(leveling.maxSeconds, leveling.maxVoiceSeconds / voices);
    RecordSettings record;
    record.repeatPasses = 1; // to the song's end, or where it starts over
    LevelMeter meter({NormalizeTarget::Kind::Loudness, leveling.targetLufs});
    SongRecorder scanner(player);
    scanner.scan(
        *copy, record,
        [&](std::span<const std::int32_t> values, std::uint32_t channels, std::uint64_t first,
            const FadeOut* fade) {
            meter.add(values, channels, player.mixer().mixingRate(), first, fade);
        },
        [&](const RecordProgress& recorded) {
            const std::uint64_t limit = framesOfSeconds(seconds, recorded.rate);
            if (progress &&
                !progress(static_cast<int>(std::min<std::uint64_t>(recorded.frames(), limit) * 100 /
                                           std::max<std::uint64_t>(limit, 1)))) {
                result.stopped = true;
                return false;
            }
            return recorded.frames() < limit;
        });
    if (result.stopped) return result;
    result.lufs = meter.loudness();
    result.peak = meter.peak();
    if (!result.lufs) return result; // silence keeps the format's level
    const double gain = levelingGain(*result.lufs, result.peak, leveling);
    target.setVolumeAdjust(static_cast<int>(std::lround(result.volumeAdjustBefore * gain)));
    result.volumeAdjustAfter = target.volumeAdjust();
    target.setLeveling({static_cast<std::int16_t>(result.volumeAdjustBefore),
                        static_cast<std::int16_t>(result.volumeAdjustAfter)});
    // A song raised may pass full scale where its format's level did not
    // (four-channel MODs are imported without soft clipping for that
    // reason): its tops bend rather than being cut flat.
    if (result.volumeAdjustAfter > result.volumeAdjustBefore)
        target.setFlag(songflag::SoftClipping, true);
    return result;
}

bool levelImportedSongs(Module& module, const ImportLeveling& leveling,
                        const LevelingProgress& progress) {
    const std::size_t songs = module.songCount();
    for (std::size_t song = 0; song < songs; ++song) {
        LevelingProgress ofSong;
        if (progress)
            ofSong = [&](int percent) {
                return progress(
                    static_cast<int>((song * 100 + static_cast<std::size_t>(percent)) / songs));
            };
        if (levelImportedSong(module, song, leveling, ofSong).stopped) return false;
    }
    return true;
}

} // namespace sx
