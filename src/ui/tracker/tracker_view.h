#pragma once
// The tracker view (SorxTrackerWClass): the grid of the current block with
// a line-number column, one header per track, the caret and the selection.
// The cursor line is the song position's line and stays in the middle of
// the view, so that the lines ahead are always in sight, except near the
// block's ends, where the view stops at the first and last line. Lines of
// a beat (the song's lines per beat) and of a bar are shaded; switched-off
// tracks are dimmed.
//
// Its jobs live in files of their own: the view itself (following the
// module and the cursor, what to repaint, geometry) here and in
// tracker_view.cpp; input (keys, MIDI notes, the mouse) in
// tracker_input.cpp; drawing in TrackerPainter; what note entry asks of
// the program in EntryPlayer and EntryCommands. Keys that are no command's
// shortcut (and F1-F4 and the keypad, which it keeps) go to NoteEntry.
//
// Changes repaint only the cells they touch; Qt coalesces the requests
// into one paint per turn of the event loop. While the player plays, the
// view follows the heard position (the application copies it into the
// song position) at most every 40 ms. The track meters in the headers
// follow the player's track levels at the screen's refresh rate, only
// while sound is on or a meter still falls, and only while shown: hidden,
// the mixer is not asked to measure at all.

#include "audio/scope_feed.h"
#include "midi/input/midi_input.h"
#include "model/change_notifier.h"
#include "model/song_position.h"
#include "scopes/scope_reader.h"
#include "tracker_editing/cursor_moves.h"
#include "tracker_editing/note_entry.h"
#include "tracker_editing/range_ops.h"
#include "tracker_editing/track_meters.h"
#include "ui/tracker/key_translation.h"
#include "ui/tracker/tracker_layout.h"
#include "ui/tracker/tracker_painter.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

namespace sx::ui {

class EntryCommands;
class EntryPlayer;
class MainWindow;
class SonorixApp;
class TrackHeaderBar;

class TrackerView final : public QAbstractScrollArea, public MidiInputListener {
    Q_OBJECT
public:
    explicit TrackerView(MainWindow& window);
    ~TrackerView() override;

    [[nodiscard]] NoteEntry& entry() { return *entry_; }
    [[nodiscard]] Selection& selection() { return selection_; }
    [[nodiscard]] const TrackerLayout& layout() const { return layout_; }
    [[nodiscard]] MainWindow& mainWindow() { return window_; }
    [[nodiscard]] SonorixApp& app();

    // A key press typed here or passed on by another window
    // (MainWindow::routeKey); true when note entry took it.
    bool keyPress(QKeyEvent* event);
    // A key another window passes on: only heard, never entered
    // (NoteEntry::auditionKey); true when it is a note key.
    bool auditionKey(QKeyEvent* event);

    // Where range operations act: the cursor, the view's page, the
    // clipboards and "Edit: Affect All Command Pages". Run an operation
    // through runRange so that the cursor and view follow what it did.
    [[nodiscard]] RangeContext rangeContext();
    void runRange(const std::function<void(RangeContext&)>& operation);

    // The view follows the model and the cursor: called after every input.
    void cursorChanged();
    // Fonts, colours, gaps or the header's form changed.
    void appearanceChanged();

    // Where a cell is drawn in the viewport (empty when out of sight).
    [[nodiscard]] QRect cellRect(int line, int track) const;
    // The first line drawn at the top of the viewport.
    [[nodiscard]] int topLine() const;

    // Paints `area` of the viewport into `painter` (the paint event's work;
    // the benchmark calls it directly).
    void paintArea(QPainter& painter, const QRect& area);
    // Drops the cached cell images (the benchmark measures a cold start).
    void dropCellCache() { painter_.dropCache(); }

    // The line being heard in the block shown (through a device, the last
    // position heard; in a render, the player's), or -1.
    [[nodiscard]] int playingLine() const;
    // The play line as last drawn (or about to be).
    [[nodiscard]] int shownPlayLine() const { return playLine_; }
    // The meters the headers draw.
    [[nodiscard]] const TrackMeters& meters() const { return meters_; }
    // The headers' scopes ("Display Options: Track Scopes"), read from the
    // player's scope feed with the meters while they are shown.
    [[nodiscard]] const scopes::ScopeReader& trackScopes() const { return trackScopes_; }
    [[nodiscard]] bool scopesFollowing() const { return scopeWatch_.active(); }
    // Shows these levels (0..1; negative: no voice) and keeps them and the
    // play line (showPlayLine) still, for pictures; an empty span lets both
    // follow the player again.
    void freezeMeters(std::span<const float> levels);
    [[nodiscard]] bool meterTimerRunning() const { return meterTimer_.isActive(); }
    [[nodiscard]] TrackHeaderBar& headerBar() const { return *header_; }
    // Draws the play line at `line` (-1: none), repainting the rows it
    // leaves and enters; the player's position sets it while playing.
    void showPlayLine(int line);
    // The viewport's row of a block line (empty when out of sight).
    [[nodiscard]] QRect lineRect(int line) const;

    // MidiInputListener: MIDI notes are entered as typed notes.
    void noteOn(const MidiNoteEntry& note) override;
    void noteOff(const MidiNoteEntry& note) override;

signals:
    // After any change of track, column, page, line, block or selection.
    void cursorMoved();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Cursor {
        std::size_t song = 0;
        std::uint32_t block = 0;
        int line = 0;
        int track = 0;
        int column = 0;
        int page = 0;
        int tracks = 0;
        int lines = 0;
        int pages = 0;
        bool operator==(const Cursor&) const = default;
    };
    struct Hit {
        int line = 0;
        int track = 0;
        int column = 0;
        int x = 0;     // inside the cell
        int page = -1; // the command page clicked, with the pages side by side
    };

    void registerCommands();
    void modelChanged(const ChangeEvent& change);
    void followPlay();
    // Whether meters and scopes are wanted (switched on, shown, not frozen);
    // asks the player to measure and publish accordingly and runs the
    // meters' timer while sound is on or a meter or scope still moves.
    void syncMeters();
    void updateMeters();
    void relayout();
    void updateScrollRange();
    void ensureTrackVisible();
    void placeHeader();
    void repaintCells(const CellArea& area);
    void repaintCaret(const Cursor& cursor);
    void repaintSelection(const Selection& before);
    [[nodiscard]] Cursor currentCursor() const;
    [[nodiscard]] int trackX(int track) const; // viewport x of a track's left edge
    [[nodiscard]] int centreRow() const;
    [[nodiscard]] std::uint64_t tracksOff() const;
    // Command pages drawn side by side: the block's, or 1.
    [[nodiscard]] int pagesShown() const;
    [[nodiscard]] std::optional<Hit> hitAt(QPoint point, bool clampToBlock) const;
    // Moves the cursor to a clicked cell.
    void placeCursor(const Hit& hit);
    void setLine(int line);
    // The moves and the growing selection of the added keys (Home, End,
    // PgUp, PgDown, Ctrl+Right, Alt+Shift+arrows).
    [[nodiscard]] GridExtent extent() const;
    void moveCursorTo(const GridCursor& cursor);
    void move(CursorMove move);
    void selectBy(int lines, int tracks);

    MainWindow& window_;
    SonorixApp& app_;
    std::unique_ptr<EntryPlayer> player_;
    std::unique_ptr<EntryCommands> commands_;
    std::unique_ptr<NoteEntry> entry_;
    TrackHeaderBar* header_ = nullptr;
    Selection selection_;
    ControlKeys controls_;

    TrackerLayout layout_;
    TrackerPainter painter_{layout_};

    Cursor shown_;
    Selection shownSelection_;
    // A drag in progress: its first cell and the part it selects.
    std::optional<Hit> dragStart_;
    // The last drag's corners, while its selection stands and the cursor
    // has not left where the drag began (it stays there, the view centred
    // on it): the selection keys grow from the end.
    struct DragCorners {
        GridCursor start;
        GridCursor end;
    };
    std::optional<DragCorners> dragCorners_;
    PartMode dragPart_ = PartMode::Whole;
    QTimer followTimer_;
    int shownLinesPerBeat_ = 0;
    std::uint64_t tracksOff_ = 0;
    int playLine_ = -1; // drawn apart from the cursor while playing
    TrackMeters meters_;
    QTimer meterTimer_;
    QElapsedTimer meterClock_;
    bool metersFrozen_ = false;
    scopes::ScopeReader trackScopes_;
    ScopeFeed::Watch scopeWatch_;
    bool scopesLit_ = false; // a scope still shows sound
};

} // namespace sx::ui
