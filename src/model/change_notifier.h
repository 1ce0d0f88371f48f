#pragma once
// How model changes reach the windows. Every change made through the model's
// operations reports what changed and which index; the user interface
// installs an observer that redraws. A change made off the main thread, or
// inside the mixer's fill (by the player), is marked for the main thread
// (posted_changes.h) rather than delivered at once; the main thread takes
// the marks with deliverPostedChanges, from a timer.
//
// An edit that calls many model operations opens a ChangeBatch on the main
// thread: the changes it reports are gathered, each distinct one kept once
// (cell areas of one block are merged), and delivered together when the
// outermost batch closes, after the edit has released its locks.

#include <vector>

namespace sx {

enum class ModelChange {
    SongList,
    SongName,
    SongSettings,
    BlockList,
    Block, // index: block; a block's size, pages or name
    Cells, // index: block; area: the cells that changed
    Sequences,
    Sections,
    Instrument, // index: slot
    InstrumentSelection,
    Track,        // index: track
    TrackDisplay, // track volume or pan changed on the main thread; index: track
    EffectGroups,
    Plugins, // index: song, or -1 for instruments; a plugin chain or plugin instrument
    MidiMessages,
    Annotation,
    Position, // the song position was moved by a window other than the tracker
    Modified, // the module's modified mark was set or cleared
    History,  // what undo and redo would do changed
    Module,   // the whole module was replaced
};

// A rectangle of cells: lines [line, line + lines), tracks [track, track + tracks).
struct CellArea {
    int line = 0;
    int track = 0;
    int lines = 0;
    int tracks = 0;
    [[nodiscard]] bool empty() const { return lines <= 0 || tracks <= 0; }
    // The smallest area holding both.
    [[nodiscard]] CellArea united(const CellArea& other) const;
    bool operator==(const CellArea&) const = default;
};

struct ChangeEvent {
    ModelChange what = ModelChange::Module;
    int index = -1;
    CellArea area; // ModelChange::Cells only
    bool operator==(const ChangeEvent&) const = default;
};

class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    // Delivered on the main thread: at once, or when posted changes are
    // taken.
    virtual void changed(const ChangeEvent& change) = 0;
};

// Installs the observer (nullptr for none); returns the previous one.
ChangeObserver* setChangeObserver(ChangeObserver* observer);
// Reports a change: sent on the main thread (or gathered by an open batch),
// marked for the main thread from any other thread and from inside fill.
void notifyChange(ModelChange what, int index = -1);
void notifyChange(const ChangeEvent& change);
void notifyCells(int block, CellArea area);
// The main thread: delivers the changes marked elsewhere since the last
// call, each once. Returns whether there were any.
bool deliverPostedChanges();

// Gathers the main thread's notifications while it lives (see above).
// Batches nest; only the outermost one delivers. Off the main thread a
// batch does nothing.
class ChangeBatch {
public:
    ChangeBatch();
    ~ChangeBatch();
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

    // Delivers what was gathered so far (the outermost batch only); the
    // batch stays open. Call it after releasing locks.
    void flush();

private:
    bool outermost_ = false;
};

} // namespace sx
