#pragma once
// Small IT and XM files written from the formats' descriptions, for tests
// that play them: a few instruments and 16-bit samples, and the cells of
// one pattern (IT: or two) of one or more channels written row by row.

#include <cstdint>
#include <utility>
#include <vector>

namespace sx::test {

// ---- IT ------------------------------------------------------------------

struct ItEnvelope {
    std::vector<std::pair<int, int>> points; // tick, value
    std::uint8_t flags = 0;                  // 1 on, 2 loop, 4 sustain loop, 0x80 filter
    std::uint8_t loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0;
};

struct ItInstrument {
    std::uint8_t newNoteAction = 0; // 0 cut, 1 continue, 2 note off, 3 note fade
    std::uint8_t duplicateCheck = 0;
    std::uint8_t duplicateAction = 0;
    std::uint16_t fadeOut = 0;  // of 1024 a tick
    std::uint8_t cutoff = 0;    // bit 7: set
    std::uint8_t resonance = 0; // bit 7: set
    ItEnvelope volume, panning, pitch;
    // Notes below `split` play `sample`, the others `upperSample`.
    std::uint8_t sample = 1;
    int split = 120;
    std::uint8_t upperSample = 0;
};

struct ItSample {
    std::vector<std::int16_t> data;
    bool loop = true;
    std::uint32_t c5Rate = 8363;
};

struct ItCell {
    int row = 0;
    int channel = 0;
    int note = -1; // none; 60 is C-5, 255 note-off, 254 note cut
    int instrument = 0;
    int volume = -1; // none; 0..64 a volume, or a volume-column command
    char effect = 0; // 'A'..'Z'
    int parameter = 0;
};

struct ItSong {
    std::vector<ItInstrument> instruments{ItInstrument{}};
    std::vector<ItSample> samples;
    std::vector<ItCell> cells;
    int rows = 16;
    // A second pattern, played after the first, when nextRows is not 0.
    std::vector<ItCell> nextCells;
    int nextRows = 0;
    int speed = 6;
    int tempo = 125;
    bool oldEffects = false;
    std::uint8_t globalVolume = 128;
};

[[nodiscard]] std::vector<std::uint8_t> itFile(const ItSong& song);

// ---- XM (one channel, one instrument of one sample) ---------------------

struct XmCell {
    int row = 0;
    int note = 0; // 49 is C-4, 97 key off
    int instrument = 0;
    int volume = 0; // the volume column byte
    int type = -1;  // none; 0..35
    int parameter = 0;
};

struct XmSong {
    std::vector<std::pair<int, int>> volumeEnvelope; // tick, value 0..64; on when not empty
    int sustainPoint = -1;
    std::uint16_t fadeOut = 0;
    std::vector<std::int16_t> sample;
    std::vector<XmCell> cells;
    int rows = 16;
};

[[nodiscard]] std::vector<std::uint8_t> xmFile(const XmSong& song);

// ---- samples ---------------------------------------------------------------

// `periods` periods of a sine of `frames` frames, at `amplitude`.
[[nodiscard]] std::vector<std::int16_t> sineSample(int frames, int periods = 4,
                                                   int amplitude = 16000);

} // namespace sx::test
