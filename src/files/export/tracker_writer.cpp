/*
 * Prepares the module's current song for MOD, XM or IT and writes it out. prepareTrackerSong runs
 * a fixed order of steps: report what no tracker holds, lay the song out, map notes to slots,
 * build instruments and patterns, then choose speed, tempo, volume level and sample gain. Each
 * step reads the results of the ones before it, and each loss goes to the report.
 * writeTrackerModule hands the prepared song to the format's writer, and saveTrackerFile puts the
 * bytes in a file.
 */
#include "files/export/tracker_writer.h"

#include "app/errors.h"
#include "app/text.h"
#include "files/export/tracker_song.h"
#include "files/import/tracker_text.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sx {

namespace {

// Every export's tempo is clamped to this range; the MOD writer reports tempos under 33 on its
// own.
constexpr int kLowestBpm = 32, kHighestBpm = 255;

// Scans every page, line and track, and returns at the first slide or volume-slide command.
bool usesSlides(const Song& song) {
    for (const Block& block : song.blocks())
        for (int page = 0; page < block.pages(); ++page)
            for (int line = 0; line < block.lines(); ++line)
                for (int track = 0; track < block.tracks(); ++track) {
                    switch (block.command(line, track, page).command) {
                    case cmd::PitchSlideUp:
                    case cmd::PitchSlideDown:
                    case cmd::Portamento:
                    case cmd::VolumeSlidePortamento:
                    case cmd::VolumeSlideVibrato:
                    case cmd::VolumeSlide:
                    case cmd::VolumeSlideAlt:
                        return true;
                    default:
                        break;
                    }
                }
    return false;
}

// The track volume most of the playing tracks have; the others are
// reported (MOD and XM keep one level for all).
int commonTrackVolume(const Song& song, int channels, ExportReport& report, std::size_t songIndex) {
    // Counts tracks per volume. Because max_element keeps the first of equal counts and the map is
    // ordered, a tie picks the lowest volume: 64, 64, 50, 50 gives 50.
    std::map<int, int> counts;
    for (int track = 0; track < channels; ++track)
        ++counts[song.trackVolume(track)];
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // Volumes above 64 are capped, both for the result and for the comparison below.
    const int volume = std::min(most->first, 64);
    for (int track = 0; track < channels; ++track)
        if (std::min<int>(song.trackVolume(track), 64) != volume)
            report.add({songIndex, std::nullopt, std::nullopt, track},
                       "the track's volume " + std::to_string(song.trackVolume(track)) +
                           ", unlike the others'");
    return volume;
}

int highestUsedChannel(const std::vector<TrackerPattern>& patterns) {
    // Each channel loop starts at the highest used channel found so far, since only a wider one
    // can raise it. The result is at least 1 even when every cell is empty.
    int highest = 0;
    for (const TrackerPattern& pattern : patterns)
        for (int row = 0; row < pattern.rows; ++row)
            for (int channel = highest; channel < pattern.channels; ++channel)
                if (!pattern.cell(row, channel).empty()) highest = channel + 1;
    return std::max(highest, 1);
}

void reportSongParts(const Module& module, const Song& song, TrackerFormat format,
                     std::size_t songIndex, ExportReport& report) {
    const LossPlace where{songIndex, std::nullopt, std::nullopt, std::nullopt};
    // Every song but the current one is reported, because the format holds only one.
    const std::string name(trackerFormatName(format));
    for (std::size_t other = 0; other < module.songCount(); ++other)
        if (other != songIndex)
            report.add({other, std::nullopt, std::nullopt, std::nullopt},
                       "a song other than the current one (\"" + module.song(other)->name() +
                           "\"): " + name + " holds one");
    if (!song.midiMessages().empty()) report.add(where, "the stored MIDI messages");
    const EffectGroupSet& groups = song.effectGroups();
    for (std::size_t i = 0; i < groups.count(); ++i) {
        const EffectGroup& group = *groups.get(i);
        if (group.echoType != EchoType::None)
            report.add(where, "the echo of effect group \"" + group.name + "\"");
        // IT keeps the first group's stereo separation; every other nonzero separation is
        // reported.
        if (group.stereoSeparation != 0 && (i != 0 || format != TrackerFormat::It))
            report.add(where, "the stereo separation of effect group \"" + group.name + "\"");
    }
    if (!module.annotationShort().empty()) report.add(where, "the module annotation's short text");
    // The short annotation is reported for every format, the long one for all but IT.
    if (!module.annotationLong().empty() && format != TrackerFormat::It)
        report.add(where, "the module annotation");
    if (format == TrackerFormat::Mod && song.flag(songflag::LinearSlides))
        report.add(where, "linear slides: MOD slides by Amiga periods");
    // Reported only when the song lets slides act on the first tick and actually has such a
    // command.
    if (!song.flag(songflag::NoSlidesOnFirstTick) && usesSlides(song))
        report.add(where, "slides that act on the first tick of a line: the trackers' begin on "
                          "the second");
}

// MOD's channels are hard left, right, right, left.
void reportModPans(const Song& song, int channels, std::size_t songIndex, ExportReport& report) {
    const LossPlace where{songIndex, std::nullopt, std::nullopt, std::nullopt};
    // A mono song is reported once, without checking each track's pan.
    if (!song.flag(songflag::Stereo)) {
        report.add(where, "a mono song: MOD plays its channels hard left and right");
        return;
    }
    // Each track is compared with its place in the cycle: track 5 should be at 16.
    constexpr int kPans[4] = {-16, 16, 16, -16};
    std::string tracks;
    for (int track = 0; track < channels; ++track)
        if (song.trackPan(track) != kPans[track % 4])
            tracks += (tracks.empty() ? "" : ", ") + std::to_string(track);
    if (!tracks.empty())
        report.add(where,
                   "the pans of tracks " + tracks + ": MOD's channels are hard left and right");
}

} // namespace

std::string ansiText(std::string_view text) {
    return textToCodePage1252(text);
}

std::string oemText(std::string_view text) {
    return textToOem(text);
}

std::vector<std::int16_t> scaledFrames(const ExportInstrument& instrument, double gain) {
    // The copy is returned unchanged when the gain is within 1e-9 of 1. Otherwise each value is
    // rounded and clamped: 20000 at gain 2 becomes 32767.
    std::vector<std::int16_t> out(instrument.frames);
    if (std::abs(gain - 1) < 1e-9) return out;
    for (std::int16_t& value : out)
        value =
            static_cast<std::int16_t>(std::clamp<long>(std::lround(value * gain), -32768, 32767));
    return out;
}

TrackerSong prepareTrackerSong(const Module& module, TrackerFormat format, ExportReport& report) {
    TrackerSong out;
    out.module = &module;
    out.songIndex = module.currentSongIndex();
    out.song = &module.currentSong();
    out.format = format;
    const Song& song = *out.song;
    reportSongParts(module, song, format, out.songIndex, report);
    out.layout = layOutSong(song, out.songIndex, format, report);
    // SlotNotes needs the finished layout, and the instruments and patterns need both. XM sample
    // pans are chosen only after the instruments exist.
    const SlotNotes notes(module, song, out.layout);
    out.instruments = exportInstruments(module, out.songIndex, format, notes, report);
    if (format == TrackerFormat::Xm) chooseXmSamplePans(module, out.layout, notes, out.instruments);
    out.itOldEffects = format == TrackerFormat::It && prefersDeeperVibrato(song);
    out.patterns = exportPatterns(module, out.layout, notes, out.instruments,
                                  {format, out.songIndex, out.itOldEffects}, report);

    const LossPlace where{out.songIndex, std::nullopt, std::nullopt, std::nullopt};
    // The speed is kept between 1 and 31.
    out.speed = std::clamp<int>(song.ticksPerLine(), 1, 31);
    const double bpm = trackerBpm(song, song.tempo());
    out.bpm = std::clamp(static_cast<int>(std::lround(bpm)), kLowestBpm, kHighestBpm);
    // Rounding moves the tempo by at most 0.5, so this reports only when the clamp moved it: 20
    // BPM becomes 32.
    if (std::abs(bpm - out.bpm) > 0.5)
        report.add(where, "the tempo: " + std::to_string(out.bpm) + " BPM is the nearest " +
                              std::string(trackerFormatName(format)) + " holds");

    // IT's level counts only channels that hold something and uses full volume. MOD and XM use the
    // common track volume over the layout's channels.
    if (format == TrackerFormat::It) {
        out.level = exportLevel(song, format, highestUsedChannel(out.patterns), 64);
    } else {
        const int volume = commonTrackVolume(song, out.layout.channels, report, out.songIndex);
        out.level = exportLevel(song, format, out.layout.channels, volume);
        if (format == TrackerFormat::Mod)
            reportModPans(song, out.layout.channels, out.songIndex, report);
    }
    // The gain goes no further than the loudest sample allows.
    int peak = 0;
    for (const ExportInstrument& instrument : out.instruments.numbers)
        for (const std::int16_t value : instrument.frames)
            peak = std::max(peak, std::abs(static_cast<int>(value)));
    // Only a gain above 1 is limited, and never below 1. A peak of 16384 at gain 4 would reach
    // 65536, so the gain becomes 2 and the song is reported as 6 dB softer.
    if (peak > 0 && out.level.sampleGain > 1 && out.level.sampleGain * peak > 32768) {
        const double limited = std::max(1.0, 32768.0 / peak);
        const double softer = 20 * std::log10(out.level.sampleGain / limited);
        if (softer > 0.5)
            report.add(where, "the song's level: it plays " + std::to_string(std::lround(softer)) +
                                  " dB softer than in Sonorix (the samples are at full scale)");
        out.level.sampleGain = limited;
    }
    return out;
}

TrackerFile writeTrackerModule(const Module& module, TrackerFormat format) {
    TrackerFile file;
    // The copy gets one block, so the recursive call takes the normal path and the caller's module
    // is left as it is.
    if (module.currentSong().blockCount() == 0) {
        // A song of no block (no loader makes one) is written as one empty block.
        const std::unique_ptr<Module> copy = module.copy();
        copy->currentSong().appendBlock(std::make_unique<Block>(64, 4, 1));
        return writeTrackerModule(*copy, format);
    }
    // Losses from both preparing and writing collect in the returned file's report.
    const TrackerSong song = prepareTrackerSong(module, format, file.report);
    switch (format) {
    case TrackerFormat::Mod:
        file.bytes = writeModImage(song, file.report);
        break;
    case TrackerFormat::Xm:
        file.bytes = writeXmImage(song, file.report);
        break;
    case TrackerFormat::It:
        file.bytes = writeItImage(song, file.report);
        break;
    }
    return file;
}

void saveTrackerFile(std::span<const std::uint8_t> bytes, std::string_view path,
                     bool skipOverwriteCheck) {
    ModuleFile file;
    // skipOverwriteCheck is passed straight into the open options; the bytes are written whole,
    // then the file is closed.
    file.openWrite(path, {false, skipOverwriteCheck});
    file.write(bytes);
    file.close();
}

} // namespace sx
