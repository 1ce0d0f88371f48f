#pragma once
// What note entry plays, through the application's player: live notes
// (their sound start reported when it fails), whole lines, and the tracks
// switched on and off.

#include "tracker_editing/note_entry.h"

namespace sx::ui {

class SonorixApp;

class EntryPlayer final : public NotePlayer {
public:
    explicit EntryPlayer(SonorixApp& app) : app_(app) {}

    void playNote(std::uint8_t note, int track, int slot) override;
    void playLine(std::size_t block, int line) override;
    [[nodiscard]] bool playingSong() const override;
    void setTrackEnabled(int track, bool on) override;
    [[nodiscard]] bool trackEnabled(int track) const override;

private:
    SonorixApp& app_;
};

} // namespace sx::ui
