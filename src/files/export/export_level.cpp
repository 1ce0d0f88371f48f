/*
 * Works out how loud a song written as MOD, XM or IT plays once it is read back. It compares what
 * the song's own mixer gives one voice with what the importer's level for the file's channels
 * would give. IT carries the difference in its global and mix volume where it can. The rest, and
 * everything for MOD and XM, goes into a gain on the sample values.
 */
#include "files/export/export_level.h"

#include "files/import/import_support.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

constexpr int kMaxLevel = 800;
constexpr int kFullMixVolume = 128;

// What the mixer gives one voice at full volume, up to a constant: the
// volume adjust over the voices it divides by.
double voiceShare(double volumeAdjust, std::uint32_t channels, bool stereo, bool freePanning) {
    // The mixer's level for a share of 1 stands for the voices it divides by; a level below 1 is
    // treated as 1, so dividing never raises the share.
    const double unit = trackerMixLevel(channels, stereo, freePanning, 1.0);
    return volumeAdjust / std::max(unit, 1.0);
}

// The level an importer would give a file of these channels for this share, held to 1..kMaxLevel.
double importedLevel(int channels, bool stereo, double share) {
    return std::clamp(trackerMixLevel(static_cast<std::uint32_t>(channels), stereo, false, share),
                      1, kMaxLevel);
}

} // namespace

double unleveledVolumeAdjust(const Song& song) {
    const Song::Leveling leveling = song.leveling();
    // Scales back by the leveling's ratio: a volume adjust of 200 with formatLevel 100 and
    // leveledLevel 150 gives 200 * 100 / 150 ≈ 133. A zero on either side leaves the song's own
    // adjust.
    if (leveling.formatLevel > 0 && leveling.leveledLevel > 0)
        return static_cast<double>(song.volumeAdjust()) * leveling.formatLevel /
               leveling.leveledLevel;
    return song.volumeAdjust();
}

ExportLevel exportLevel(const Song& song, TrackerFormat format, int channels, int trackVolume) {
    ExportLevel level;
    // MOD and XM always count as stereo; IT follows the song's flag.
    const bool stereo = format != TrackerFormat::It || song.flag(songflag::Stereo);
    double wanted = voiceShare(unleveledVolumeAdjust(song), song.channels(),
                               song.flag(songflag::Stereo), song.flag(songflag::FreePanning));
    if (format == TrackerFormat::It) {
        // The master volume is doubled into IT's global volume and held to 2..128, so 40 gives 80
        // and 0 gives 2. This is why the IT branch leaves master volume out of `wanted`.
        level.itGlobalVolume = std::clamp(song.masterVolume() * 2, 2, kFullMixVolume);
        // The mix volume nearest to the song's level.
        double best = -1;
        for (int mix = 1; mix <= kFullMixVolume; ++mix) {
            const double share = kTrackerVoiceShare * mix / kFullMixVolume;
            const double got = voiceShare(importedLevel(channels, stereo, share),
                                          static_cast<std::uint32_t>(channels), stereo, false);
            // The miss is a ratio, so twice too loud weighs the same as half as loud; with strict
            // < a tie keeps the lower mix volume.
            const double miss = std::abs(std::log(got / wanted));
            if (best < 0 || miss < best) {
                best = miss;
                level.itMixVolume = mix;
                // Whatever the chosen mix volume cannot reach is left to the samples.
                level.sampleGain = wanted / got;
            }
        }
        return level;
    }
    // MOD and XM have no global or mix volume, so master and track volume go into the samples:
    // master 32 with track volume 64 halves the wanted share.
    wanted *= song.masterVolume() / 64.0 * trackVolume / 64.0;
    const double got = voiceShare(importedLevel(channels, stereo, kTrackerVoiceShare),
                                  static_cast<std::uint32_t>(channels), stereo, false);
    level.sampleGain = wanted / got;
    return level;
}

} // namespace sx
