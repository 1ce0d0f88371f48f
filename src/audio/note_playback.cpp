/*
 * Transposes a pitched note, wraps it by whole octaves back into 1..note::LastPitch, and takes its
 * rate from the mixer; other codes pass through unchanged.
 */
#include "audio/note_playback.h"

#include "audio/mixer.h"
#include "model/cells.h"

namespace sx {

std::uint32_t playbackRateForNote(int note, int transpose, const Instrument& instrument) {
    if (note >= 1 && note <= note::LastPitch) {
        note += transpose;
        while (note > note::LastPitch)
            note -= 12;
        while (note < 1)
            note += 12;
    }
    return Mixer::rateForNote(note, instrument);
}

} // namespace sx
