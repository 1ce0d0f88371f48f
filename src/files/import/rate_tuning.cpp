/*
 * Turns a sample's playback rate in Hz into the nearest pitch-table note and the finetune whose
 * rate for that note comes closest.
 */
#include "files/import/rate_tuning.h"

#include "files/note_rates.h"

#include <cstdlib>

namespace sx {

RateTuning tuningForRate(std::uint32_t hz) {
    const int note = nearestNoteIndex(hz);
    int bestFinetune = 0;
    // Any real distance is below this start, so the first finetune always sets the best.
    std::int64_t bestDistance = 100000;
    for (int finetune = -8; finetune <= 7; ++finetune) {
        const std::int64_t distance =
            std::llabs(static_cast<std::int64_t>(pitchTableRate(note, finetune)) - hz);
        if (distance < bestDistance) { // the first of equals wins
            bestDistance = distance;
            bestFinetune = finetune;
        }
    }
    // Example: nearest note index 36 gives transpose 36 + 1 − 37 = 0.
    return {note + 1 - 37, bestFinetune};
}

} // namespace sx
