#pragma once
// The mixing level of imported songs, chosen by measuring them. The
// formats' own levels differ by 25 dB and more between real files (a song
// written with quiet samples and low global volumes next to one that fills
// the scale), so an import plays the song once, offline, through a player
// of its own (the engine path of a render), measures its integrated
// loudness (EBU R128) and sets the song's volume adjust so that it lands
// near one loudness. The volume adjust is the user's to change afterwards
// and is saved with the module; modules of our own format are never
// leveled, so a saved file reloads exactly as saved.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace sx {

class Module;

// What leveling aims at and how much of a song it plays.
struct ImportLeveling {
    // Where imported songs land: the level of music meant for listening on
    // a computer (streaming services play at -14..-16 LUFS). Louder would
    // push more songs into the soft limiter; quieter would leave the
    // quietest songs short of it within the volume adjust's 800 %.
    double targetLufs = -16;
    // Leveling raises a song only as far as its loudest value (measured)
    // stays below this many dB over full scale: the soft clipping that
    // imported songs use bends values above three quarters of full scale
    // and pins them only from about +6 dB, so +3 dB costs the tops of a few
    // peaks and never flattens them. Turning a song down is never limited.
    double peakCeilingDb = 3;
    // How much of the song is measured: its start, up to the end of the
    // song or this many seconds. Many songs open softer than they go on,
    // so a minute can misjudge them by 2 dB; two minutes come within about
    // 1 dB of the whole song on the corpus.
    double maxSeconds = 120;
    // And at most this many seconds of all of its channels together: the
    // work grows with the voices, so a song of more than 32 channels is
    // measured for less time (64 channels for a minute), which keeps the
    // worst case under a tenth of a second.
    double maxVoiceSeconds = 32 * 120;
    // "Playback: Frequency" choice of the measuring player: 0 is 11025 Hz,
    // a quarter of the work of 44100 Hz, and measures within 0.1 dB of it
    // on the corpus (the loudness of music lies well below 5.5 kHz).
    std::uint32_t frequency = 0;
};

// What leveling measured and did to one song.
struct SongLeveling {
    std::optional<double> lufs; // at the format's level; none: too quiet to measure
    double peak = 0;            // the loudest value at the format's level (full scale 32768)
    int volumeAdjustBefore = 0;
    int volumeAdjustAfter = 0;
    bool stopped = false; // the progress callback stopped it: the song kept its level
};

// How far leveling is, 0..100 %, now and then; answering false stops it.
// Leveling may run on a thread of its own: it touches nothing but the
// module it is given (a module no player plays, just loaded).
using LevelingProgress = std::function<bool(int percent)>;

// Measures one song of the module (by index) and sets its volume adjust
// (1..800 %). A song too quiet or too short to measure keeps its level.
// The module itself does not play: a copy does, since playing changes what
// the song's commands set.
SongLeveling levelImportedSong(Module& module, std::size_t song,
                               const ImportLeveling& leveling = {},
                               const LevelingProgress& progress = {});

// Levels every song of an imported module; false when the progress
// callback stopped it (songs not measured to their end keep their level).
bool levelImportedSongs(Module& module, const ImportLeveling& leveling = {},
                        const LevelingProgress& progress = {});

} // namespace sx
