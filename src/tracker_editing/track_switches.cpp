/*
 * Toggles one track, or solos it, through the player's per-track switches; a track number out of
 * range does nothing.
 */
#include "tracker_editing/track_switches.h"

#include "tracker_editing/note_entry.h"

namespace sx {

namespace {
constexpr int kTracks = 64;
} // namespace

void clickTrackSwitch(NotePlayer& player, int track, bool solo) {
    if (track < 0 || track >= kTracks) return;
    if (!solo) {
        player.setTrackEnabled(track, !player.trackEnabled(track));
        return;
    }
    // alone holds only if this track is on and every other is off; then every track goes on.
    bool alone = player.trackEnabled(track);
    for (int t = 0; t < kTracks && alone; ++t)
        if (t != track && player.trackEnabled(t)) alone = false;
    for (int t = 0; t < kTracks; ++t)
        player.setTrackEnabled(t, alone || t == track);
}

} // namespace sx
