/*
 * Implements NotePlayer on the application's player. Live notes and single lines start through
 * soundStarts().run; the playing state and each track's enabled state pass straight to the player.
 * Switching a track also sends a Track change notice naming that track.
 */
#include "ui/tracker/entry_player.h"

#include "model/change_notifier.h"
#include "ui/application.h"

namespace sx::ui {

void EntryPlayer::playNote(std::uint8_t note, int track, int slot) {
    app_.soundStarts().run([&] {
        app_.player().queueLiveNote(note, static_cast<std::uint32_t>(track),
                                    static_cast<std::uint32_t>(slot));
    });
}

void EntryPlayer::playLine(std::size_t block, int line) {
    app_.soundStarts().run(
        [&] { app_.player().playLine(app_.module(), static_cast<std::uint32_t>(block), line); });
}

bool EntryPlayer::playingSong() const {
    return app_.player().playing();
}

void EntryPlayer::setTrackEnabled(int track, bool on) {
    app_.player().setTrackEnabled(track, on);
    notifyChange(ModelChange::Track, track);
}

bool EntryPlayer::trackEnabled(int track) const {
    return app_.player().trackEnabled(track);
}

} // namespace sx::ui
