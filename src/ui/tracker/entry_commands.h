#pragma once
// What note entry's keyboard commands do in the desktop program, as a
// table: most run a menu command by its number (so that its handler and
// its enabled state count, whoever registered it), the others a range
// operation on the tracker's cursor and selection, one undo step each.

#include "tracker_editing/note_entry.h"

namespace sx::ui {

class CommandRouter;
class TrackerView;

class EntryCommands final : public TrackerCommands {
public:
    EntryCommands(TrackerView& view, CommandRouter& router) : view_(view), router_(router) {}

    bool run(TrackerCommand command, int argument) override;
    [[nodiscard]] bool hasSelection() const override;

private:
    TrackerView& view_;
    CommandRouter& router_;
};

} // namespace sx::ui
