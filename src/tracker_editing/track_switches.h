#pragma once
// What a click on a track's switch does, in the track headers and in the
// Scopes window alike: a plain click switches the track on or off; a click
// with Shift solos it (only it on), and on a track that already plays
// alone switches every track on again.

namespace sx {

class NotePlayer;

void clickTrackSwitch(NotePlayer& player, int track, bool solo);

} // namespace sx
