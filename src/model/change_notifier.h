#pragma once
// How model changes reach the windows. Every change made through the model's
// operations reports what changed and which index; the user interface
// installs an observer that redraws. A change made off the main thread (by
// the player) is posted rather than delivered at once.

namespace sx {

enum class ModelChange {
    SongList,
    SongName,
    SongSettings,
    BlockList,
    Block,
    Sequences,
    Sections,
    Instrument, // index: slot
    InstrumentSelection,
    Track,        // index: track
    TrackDisplay, // track volume or pan changed on the main thread; index: track
    EffectGroups,
    MidiMessages,
    Annotation,
};

class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    // Delivered at once, on the main thread.
    virtual void changed(ModelChange what, int index) = 0;
    // Queued for the main thread; called from any thread, never waits.
    virtual void posted(ModelChange what, int index) = 0;
};

// Installs the observer (nullptr for none); returns the previous one.
ChangeObserver* setChangeObserver(ChangeObserver* observer);
// Reports a change: sent on the main thread, posted from any other.
void notifyChange(ModelChange what, int index = -1);

} // namespace sx
