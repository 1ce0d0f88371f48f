/*
 * Shows the current song's block as a grid and keeps it in step with the model, the cursor and
 * playback. `shown_` holds the cursor the view last drew. `cursorChanged` compares a fresh
 * snapshot with it and repaints only what differs: everything for a new shape or line, two cells
 * for a caret move. Editing commands run range operations through a context built from the note
 * entry and the selection, and they all end in `cursorChanged`. A 40 ms timer follows play and a
 * screen-rate timer drives the header's meters. Painting turns the shown state into a
 * `TrackerFrame` for the painter.
 */
#include "ui/tracker/tracker_view.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "shell/command_table.h"
#include "tracker_editing/range_ops.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/midi_input_link.h"
#include "ui/tracker/entry_commands.h"
#include "ui/tracker/entry_player.h"
#include "ui/tracker/track_header.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace sx::ui {

namespace {
// Period of the follow timer. It is how often the play line, the meters' need to run and the song
// position are looked at.
constexpr int kFollowIntervalMs = 40;
} // namespace

// ------------------------------------------------------------- the view

TrackerView::TrackerView(MainWindow& window)
    : QAbstractScrollArea(&window), window_(window), app_(window.app()),
      player_(std::make_unique<EntryPlayer>(app_)),
      commands_(std::make_unique<EntryCommands>(*this, window.commands())),
      entry_(std::make_unique<NoteEntry>(app_.editor(), options(), *player_, *commands_)) {
    setObjectName(QStringLiteral("SorxTrackerWClass"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setFocusProxy(this);
    // The painter draws the ground of any area it is given, even with no block, so Qt is told not
    // to clear the viewport before each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Lines never scroll by a bar: `topLine` keeps the cursor's line near the middle, so only
    // tracks scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Tracker"));

    // The header is a child of the view rather than of the viewport. `placeHeader` puts it in the
    // top viewport margin that `relayout` reserves.
    header_ = new TrackHeaderBar(*this, this);
    connect(&app_, &SonorixApp::moduleChanged, this, &TrackerView::modelChanged);
    connect(&window, &MainWindow::appearanceChanged, this, [this] { appearanceChanged(); });
    // Taken off the MIDI input's listeners in the destructor, before the view goes away.
    app_.midiInput().input().addListener(*this);
    followTimer_.setInterval(kFollowIntervalMs);
    connect(&followTimer_, &QTimer::timeout, this, [this] { followPlay(); });
    // The follow timer starts at once. The meter timer only starts when `syncMeters` finds meters
    // wanted and moving.
    followTimer_.start();
    // Its interval is set close to the screen's frame time, where a coarse timer's slack would be
    // felt.
    meterTimer_.setTimerType(Qt::PreciseTimer);
    connect(&meterTimer_, &QTimer::timeout, this, [this] { updateMeters(); });

    // Order matters: the appearance sets the layout's sizes, then the first `cursorChanged`
    // compares against a default `shown_`, finds a shape change and lays out scroll range, header
    // tracks and a full repaint.
    registerCommands();
    appearanceChanged();
    cursorChanged();
}

TrackerView::~TrackerView() {
    app_.midiInput().input().removeListener(*this);
    // The player is told meters are no longer wanted, as otherwise only `syncMeters` would tell
    // it.
    app_.player().setMetersWanted(false);
}

SonorixApp& TrackerView::app() {
    return app_;
}

RangeContext TrackerView::rangeContext() {
    // Clamped first, so the line, track and page handed to range operations lie inside the current
    // block.
    entry_->clampToBlock();
    return RangeContext{.editor = app_.editor(),
                        .clipboards = app_.clipboards(),
                        .selection = selection_,
                        .line = entry_->line(),
                        .track = entry_->track(),
                        .page = entry_->page(),
                        .allPages = options().get(optkey::EditAffectAllCommandPages) != 0};
}

void TrackerView::runRange(const std::function<void(RangeContext&)>& operation) {
    // Each range operation gets a fresh context, so it sees the selection and cursor as they are
    // at the time it runs.
    RangeContext context = rangeContext();
    operation(context);
    // Find moves the cursor to its match; other operations leave it.
    if (context.track != entry_->track()) entry_->setTrack(context.track);
    // Only the track and page are copied back from the context. `cursorChanged` then re-reads the
    // position and repaints whatever the operation changed.
    if (context.page != entry_->page()) entry_->setPage(context.page);
    cursorChanged();
}

void TrackerView::registerCommands() {
    CommandRouter& r = window_.commands();
    // Wraps an operation into a no-argument command handler that goes through `runRange`, so every
    // such command ends with `cursorChanged`.
    const auto ranged = [this](std::function<void(RangeContext&)> operation) {
        return [this, operation = std::move(operation)] { runRange(operation); };
    };
    r.handle(cmd::Cut, ranged([](RangeContext& c) {
                 // With no selection, cut and copy act on the cursor's whole track.
                 if (c.selection.present)
                     range::cutSelection(c);
                 else
                     range::cutTrack(c);
             }));
    r.handle(cmd::Copy, ranged([](RangeContext& c) {
                 if (c.selection.present)
                     range::copySelection(c);
                 else
                     range::copyTrack(c);
             }));
    r.handle(cmd::Paste, ranged([](RangeContext& c) { range::paste(c); }));
    // Delete clears the selection; without one, the key clears the cursor
    // cell as note entry does.
    r.handle(cmd::Delete, [this] {
        if (selection_.present) {
            runRange([](RangeContext& c) { range::deleteSelection(c); });
        } else {
            // A synthesised Delete key, so the cursor cell is cleared by the same path as typing.
            KeyEvent del;
            del.key = Key::Delete;
            entry_->keyDown(del);
            cursorChanged();
        }
    });
    r.handle(cmd::CutTrack, ranged([](RangeContext& c) { range::cutTrack(c); }));
    r.handle(cmd::CopyTrack, ranged([](RangeContext& c) { range::copyTrack(c); }));
    r.handle(cmd::PasteTrack, ranged([](RangeContext& c) { range::pasteTrack(c); }),
             [this] { return app_.clipboards().track.has_value(); });
    r.handle(cmd::CutBlock, ranged([](RangeContext& c) { range::cutBlock(c); }));
    r.handle(cmd::CopyBlock, ranged([](RangeContext& c) { range::copyBlock(c); }));
    r.handle(cmd::PasteBlock, ranged([](RangeContext& c) { range::pasteBlock(c); }),
             [this] { return app_.clipboards().block.has_value(); });
    r.handle(cmd::SplitBlock, ranged([](RangeContext& c) { range::splitBlock(c); }));
    r.handle(cmd::JoinBlocks, ranged([](RangeContext& c) { range::joinBlocks(c); }));
    // The flag is the only difference between the one-block and all-blocks variants.
    r.handle(cmd::TrackIntoBlock, ranged([](RangeContext& c) { range::trackIntoBlock(c, false); }));
    r.handle(cmd::TrackIntoAllBlocks,
             ranged([](RangeContext& c) { range::trackIntoBlock(c, true); }));
    r.handle(cmd::TrackFromBlock, ranged([](RangeContext& c) { range::trackFromBlock(c, false); }));
    r.handle(cmd::TrackFromAllBlocks,
             ranged([](RangeContext& c) { range::trackFromBlock(c, true); }));
    r.handle(cmd::LineIntoBlock, ranged([](RangeContext& c) { range::lineIntoBlock(c); }));
    r.handle(cmd::LineFromBlock, ranged([](RangeContext& c) { range::lineFromBlock(c); }));

    // `selectBy` takes a step in lines, then a step in tracks.
    r.handle(cmd::SelectUp, [this] { selectBy(-1, 0); });
    r.handle(cmd::SelectDown, [this] { selectBy(1, 0); });
    r.handle(cmd::SelectLeft, [this] { selectBy(0, -1); });
    r.handle(cmd::SelectRight, [this] { selectBy(0, 1); });
    r.handle(cmd::NextTrack, [this] { move(CursorMove::NextTrack); });
    r.handle(cmd::FirstLine, [this] { move(CursorMove::FirstLine); });
    r.handle(cmd::LastLine, [this] { move(CursorMove::LastLine); });
    r.handle(cmd::PageUp, [this] { move(CursorMove::PageUp); });
    r.handle(cmd::PageDown, [this] { move(CursorMove::PageDown); });
}

GridExtent TrackerView::extent() const {
    // Both counts are at least 1, so cursor moves work in an empty block. `pageLines` is the
    // number of rows that fit, less one. For example, a 400-pixel-high viewport with 16-pixel
    // lines fits 25 rows, so a page step is 24 lines.
    return GridExtent{.lines = std::max(shown_.lines, 1),
                      .tracks = std::max(shown_.tracks, 1),
                      .pageLines = std::max(1, viewport()->height() / layout_.lineHeight - 1)};
}

void TrackerView::moveCursorTo(const GridCursor& cursor) {
    // Track and column live in the note entry, the line in the song's position. `cursorChanged`
    // reads all of them back, clamped.
    entry_->setTrack(cursor.track);
    entry_->setColumn(cursor.column);
    setLine(cursor.line);
    cursorChanged();
}

void TrackerView::move(CursorMove move) {
    // Refreshes `shown_` first, because the move is computed from it and from `extent()`, which
    // both need the current block.
    cursorChanged(); // the block as it is now
    moveCursorTo(moveCursor({shown_.line, shown_.track, shown_.column}, move, extent()));
}

void TrackerView::selectBy(int lines, int tracks) {
    cursorChanged();
    // After a drag the selection grows from where the drag ended, as a
    // text selection does; otherwise from the cursor.
    GridCursor from{shown_.line, shown_.track, shown_.column};
    if (dragCorners_ && selection_.present && dragCorners_->start.line == from.line &&
        dragCorners_->start.track == from.track)
        from = dragCorners_->end;
    // Dropped after one use, so further steps grow from the cursor that `extendSelection` returns.
    dragCorners_.reset();
    const SelectionStep step = extendSelection(selection_, from, lines, tracks, extent());
    selection_ = step.selection;
    moveCursorTo(step.cursor);
}

// ------------------------------------------------------ model and cursor

TrackerView::Cursor TrackerView::currentCursor() const {
    Cursor cursor;
    // Gathered afresh from the module, song position and note entry each time. Nothing here is
    // cached.
    const Module& module = app_.module();
    const Song& song = module.currentSong();
    const PositionSnapshot position = song.position().snapshot();
    cursor.song = module.currentSongIndex();
    cursor.block = position.block;
    cursor.line = position.line;
    cursor.track = entry_->track();
    cursor.column = entry_->column();
    cursor.page = entry_->page();
    // When the position names no block, the tracks, lines and pages keep the `Cursor`'s defaults.
    if (const Block* block = song.block(position.block)) {
        // The track count shown is capped at what note entry can address.
        cursor.tracks = std::min(block->tracks(), NoteEntry::kTracks);
        cursor.lines = block->lines();
        cursor.pages = block->pages();
    }
    return cursor;
}

void TrackerView::cursorChanged() {
    entry_->clampToBlock();
    const Cursor now = currentCursor();
    const Cursor before = shown_;
    shown_ = now;
    // The shape covers what moves every row or column: another song or block, or different
    // dimensions.
    const bool shape = now.song != before.song || now.block != before.block ||
                       now.tracks != before.tracks || now.lines != before.lines ||
                       now.pages != before.pages;
    // The page count sets the track width, so images cached at the old width are dropped and the
    // header laid out again.
    if (shape && pagesShown() != layout_.pages) {
        layout_.pages = pagesShown(); // wider or narrower tracks
        painter_.dropCache();
        header_->relayout();
    }
    if (shape) {
        // Another block: its own selection does not carry over.
        if (now.block != before.block || now.song != before.song) selection_.present = false;
        header_->setTracks(now.tracks);
        // The meters are only seeded here when neither frozen nor run by the timer, so these
        // levels are not taken from under it.
        if (!metersFrozen_ && !meterTimer_.isActive()) {
            // Which tracks have a voice, should the song's channels differ.
            std::array<float, TrackMeters::kTracks> levels{};
            app_.player().takeTrackLevels(levels);
            meters_.update(
                std::span<const float>(levels.data(), static_cast<std::size_t>(now.tracks)), 0.0);
        }
        updateScrollRange();
        viewport()->update();
    } else if (now.line != before.line) {
        viewport()->update(); // the lines move past the centred cursor
    } else if (now.track != before.track || now.column != before.column) {
        // Only the old and new cursor cells change.
        repaintCaret(before);
        repaintCaret(now);
    } else if (now.page != before.page) {
        viewport()->update(); // the caret goes to the page's digits, or the page is shown
    }
    // Switched tracks and the song's beat redraw everything.
    const int linesPerBeat = app_.module().currentSong().linesPerBeat();
    const std::uint64_t off = tracksOff();
    // The beat shading and the dimmed tracks touch every line, so either change repaints the whole
    // viewport.
    if (linesPerBeat != shownLinesPerBeat_ || off != tracksOff_) {
        shownLinesPerBeat_ = linesPerBeat;
        tracksOff_ = off;
        viewport()->update();
    }
    const bool selectionMoved = !(selection_ == shownSelection_);
    // `repaintSelection` repaints both the old area and the current one.
    if (selectionMoved) repaintSelection(shownSelection_);
    shownSelection_ = selection_;
    // Scrolling is only forced on a track or shape change, so the user's own horizontal scroll
    // survives line moves.
    if (now.track != before.track || shape) ensureTrackVisible();
    if (now.track != before.track || now.page != before.page || shape || now.line != before.line)
        window_.setCursor(StatusCursor{now.track, now.page});
    // Sent for any change of cursor or selection, after the repaints are queued.
    if (!(now == before) || selectionMoved) emit cursorMoved();
}

void TrackerView::modelChanged(const ChangeEvent& change) {
    switch (change.what) {
    case ModelChange::Cells:
        // Cell changes in other blocks are ignored. In the shown block only the changed area is
        // repainted.
        if (change.index == static_cast<int>(shown_.block)) repaintCells(change.area);
        break;
    case ModelChange::Track:
    case ModelChange::TrackDisplay:
    case ModelChange::EffectGroups:
    case ModelChange::SongSettings:
        header_->refresh();
        break;
    case ModelChange::Module:
        // Another module: the cursor starts again at the first track's note.
        entry_->setTrack(0);
        entry_->setColumn(0);
        entry_->setPage(0);
        // A new module also does everything a new song list does.
        [[fallthrough]];
    case ModelChange::SongList:
        selection_.present = false;
        // With `shown_` reset, the closing `cursorChanged` sees a shape change and redoes header
        // tracks, scroll range and a full repaint.
        shown_ = Cursor{};
        header_->refresh();
        viewport()->update();
        break;
    case ModelChange::Block:
    case ModelChange::BlockList:
    case ModelChange::Sequences:
    case ModelChange::Sections:
        viewport()->update();
        break;
    case ModelChange::Position:
        // A heard position moved the cursor: the play line moves in the same
        // repaint, not at the next look of followPlay.
        if (!metersFrozen_) playLine_ = playingLine();
        viewport()->update();
        break;
    default:
        break;
    }
    // Every kind of change ends here, so the cursor is clamped and the view brought up to date
    // even when the case did nothing.
    cursorChanged();
}

int TrackerView::playingLine() const {
    const Player& player = app_.player();
    if (!player.playing()) return -1;
    // Through a device the player reads ahead of the sound by the device's
    // buffer: the line shown is the one heard (none until the first is).
    // A render has no device; its position is where it is.
    const std::optional<PositionSnapshot>& heard = app_.follower().heard();
    // A scheduler means a device. Until a position has been heard there, no line is marked as
    // playing.
    if (player.eventScheduler() != nullptr && !heard) return -1;
    const PositionSnapshot playing =
        player.eventScheduler() != nullptr ? *heard : player.playPosition();
    // A position in another block, or past the shown block's end, gives no play line.
    return playing.block == shown_.block && playing.line < shown_.lines ? playing.line : -1;
}

QRect TrackerView::lineRect(int line) const {
    // The empty rect for -1 lets `showPlayLine` skip a repaint when there was or will be no play
    // line.
    if (line < 0) return {};
    return QRect(0, (line - topLine()) * layout_.lineHeight, viewport()->width(),
                 layout_.lineHeight)
        .intersected(viewport()->rect());
}

void TrackerView::showPlayLine(int line) {
    // Only the old and the new play rows are repainted, never the whole view.
    if (line == playLine_) return;
    if (const QRect row = lineRect(playLine_); !row.isEmpty()) viewport()->update(row);
    playLine_ = line;
    if (const QRect row = lineRect(playLine_); !row.isEmpty()) viewport()->update(row);
}

void TrackerView::syncMeters() {
    // A minimised window shows nothing either (followPlay looks again every
    // 40 ms, so the meters come back when it does).
    const bool wanted =
        !metersFrozen_ && isVisible() && !window()->isMinimized() && header_->metersShown();
    app_.player().setMetersWanted(wanted);
    // Wanted keeps the player measuring, but the timer runs only while sound plays or the meters
    // are still falling.
    const bool run = wanted && (app_.player().soundActive() || meters_.moving());
    if (run && !meterTimer_.isActive()) {
        const QScreen* shown = screen();
        // A screen that reports no usable rate is treated as 60 Hz.
        const qreal hertz =
            shown != nullptr && shown->refreshRate() > 1 ? shown->refreshRate() : 60;
        // One tick per frame, with a 4 ms floor. For example, 60 Hz gives qRound(16.67) = 17 ms,
        // 144 Hz gives 7 ms, and anything from 250 Hz up gives 4 ms.
        meterTimer_.setInterval(std::max(4, qRound(1000.0 / hertz)));
        // Restarted so the first tick's elapsed time counts from when the timer started.
        meterClock_.start();
        meterTimer_.start();
    } else if (!run && meterTimer_.isActive()) {
        meterTimer_.stop();
    }
    // Meters left standing when no longer wanted are cleared, except frozen ones, which stay until
    // unfrozen.
    if (!wanted && !metersFrozen_ && meters_.moving()) {
        meters_.clear();
        header_->repaintMeters();
    }
}

void TrackerView::updateMeters() {
    std::array<float, TrackMeters::kTracks> levels{};
    app_.player().takeTrackLevels(levels);
    // The elapsed seconds since the last tick let the meters move at the same speed whatever the
    // timer's actual interval.
    const double seconds = static_cast<double>(meterClock_.restart()) / 1000.0;
    if (meters_.update(
            std::span<const float>(levels.data(), static_cast<std::size_t>(shown_.tracks)),
            seconds))
        header_->repaintMeters();
    // The timer stops itself once sound has ended and the meters have settled.
    if (!app_.player().soundActive() && !meters_.moving()) meterTimer_.stop();
}

void TrackerView::freezeMeters(std::span<const float> levels) {
    // An empty span unfreezes.
    metersFrozen_ = !levels.empty();
    meterTimer_.stop();
    if (metersFrozen_) {
        // Only tracks with a voice show a meter, as when playing.
        std::array<float, TrackMeters::kTracks> shown{};
        // The player's levels are only used to tell which tracks have a voice. A negative level
        // marks a track without one.
        app_.player().takeTrackLevels(shown);
        for (std::size_t t = 0; t < shown.size(); ++t)
            if (shown[t] >= 0.0f) shown[t] = t < levels.size() ? levels[t] : 0.0f;
        meters_.freeze(shown);
    } else
        meters_.clear();
    header_->repaintMeters();
    // Brings the player's request and the meter timer in line with the new frozen state.
    syncMeters();
}

void TrackerView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Visibility is one of the conditions `syncMeters` checks.
    syncMeters();
}

void TrackerView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    syncMeters();
}

void TrackerView::followPlay() {
    syncMeters();
    // A frozen view keeps its play line where it is.
    if (!metersFrozen_) showPlayLine(playingLine());
    // While stopped with an unchanged line there is nothing to follow. While playing, the position
    // moves without a model event, so `cursorChanged` is called on every tick.
    if (!app_.player().playing() && shown_.line == currentCursor().line) return;
    cursorChanged();
}

void TrackerView::setLine(int line) {
    const Song& song = app_.module().currentSong();
    // The position is changed under its lock.
    auto lock = song.position().lock();
    song.position().setLine(std::clamp(line, 0, std::max(shown_.lines - 1, 0)));
}

// --------------------------------------------------------------- layout

void TrackerView::appearanceChanged() {
    // `loadAppearance` sets the layout's sizes, which the relayout below depends on.
    painter_.loadAppearance();
    layout_.pages = pagesShown();
    relayout();
    syncMeters();
}

int TrackerView::pagesShown() const {
    // With every page shown, a block with 3 command pages gives 3. Otherwise it gives 1.
    return options().get(optkey::DisplayAllCommandPages) != 0 ? std::max(shown_.pages, 1) : 1;
}

void TrackerView::relayout() {
    header_->relayout();
    // The header's height becomes the viewport's top margin.
    setViewportMargins(0, header_->heightFor(), 0, 0);
    placeHeader();
    updateScrollRange();
    viewport()->update();
}

void TrackerView::placeHeader() {
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.x(), area.y() - header_->heightFor(), area.width(),
                         header_->heightFor());
    // The header starts after the line numbers and shifts with the horizontal scroll, so its
    // tracks line up with the grid's.
    header_->setOffset(layout_.lineNumberWidth() - horizontalScrollBar()->value());
}

void TrackerView::updateScrollRange() {
    // For example, 40-pixel line numbers plus 8 tracks of 100 pixels make 840 pixels; a 600-pixel
    // viewport then scrolls from 0 to 240.
    const int content = layout_.lineNumberWidth() + shown_.tracks * layout_.trackWidth();
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->width()));
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(layout_.trackWidth());
    placeHeader();
}

void TrackerView::ensureTrackVisible() {
    const int left = layout_.lineNumberWidth();
    const int x = trackX(shown_.track);
    QScrollBar* bar = horizontalScrollBar();
    if (x < left) {
        // A track left of the line numbers is scrolled just far enough to sit right after them.
        bar->setValue(bar->value() - (left - x));
    } else if (x + layout_.trackWidth() > viewport()->width()) {
        // Never past the track's left edge, however narrow the view.
        bar->setValue(bar->value() +
                      std::min(x + layout_.trackWidth() - viewport()->width(), x - left));
    }
}

void TrackerView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void TrackerView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    placeHeader();
    // Nothing is scrolled pixel by pixel. The painter places tracks from `trackX`, so the whole
    // viewport is redrawn.
    viewport()->update();
}

void TrackerView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

int TrackerView::trackX(int track) const {
    return layout_.lineNumberWidth() - horizontalScrollBar()->value() +
           track * layout_.trackWidth();
}

int TrackerView::centreRow() const {
    // For example, 25 whole rows put the cursor in row 12.
    return std::max(0, viewport()->height() / layout_.lineHeight / 2);
}

int TrackerView::topLine() const {
    // The cursor stays in the middle but near the block's ends, so that no
    // band of nothing takes half the view.
    const int rows = std::max(1, viewport()->height() / layout_.lineHeight);
    const int top = shown_.line - centreRow();
    return std::max(0, std::min(top, shown_.lines - rows));
}

std::uint64_t TrackerView::tracksOff() const {
    std::uint64_t off = 0;
    for (int track = 0; track < shown_.tracks; ++track)
        if (!app_.player().trackEnabled(track)) off |= std::uint64_t{1} << track;
    return off;
}

QRect TrackerView::cellRect(int line, int track) const {
    const int row = line - topLine();
    // Clipped to the viewport, so a cell out of sight gives an empty rect and no repaint.
    return QRect(trackX(track), row * layout_.lineHeight, layout_.trackWidth(), layout_.lineHeight)
        .intersected(viewport()->rect());
}

void TrackerView::repaintCells(const CellArea& area) {
    // An empty area stands for an unknown extent, and the whole viewport is repainted.
    if (area.empty()) {
        viewport()->update();
        return;
    }
    // Rows are counted from `topLine`, and columns from `trackX`, which already includes the
    // scroll.
    const QRect first = QRect(trackX(area.track), (area.line - topLine()) * layout_.lineHeight,
                              area.tracks * layout_.trackWidth(), area.lines * layout_.lineHeight);
    const QRect shown = first.intersected(viewport()->rect());
    if (!shown.isEmpty()) viewport()->update(shown);
}

void TrackerView::repaintCaret(const Cursor& cursor) {
    const QRect cell = cellRect(cursor.line, cursor.track);
    if (!cell.isEmpty()) viewport()->update(cell);
}

void TrackerView::repaintSelection(const Selection& before) {
    const auto area = [](const Selection& s) {
        // An absent selection maps to an empty area, though both calls below test presence first.
        return s.present ? CellArea{s.firstLine, s.firstTrack, s.lines(), s.tracks()} : CellArea{};
    };
    if (before.present) repaintCells(area(before));
    if (selection_.present) repaintCells(area(selection_));
}

// -------------------------------------------------------------- drawing

void TrackerView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    paintArea(painter, event->rect());
}

void TrackerView::paintArea(QPainter& painter, const QRect& area) {
    // The frame is built from the shown state rather than a fresh read, so a paint matches what
    // `cursorChanged` last chose to repaint.
    const TrackerFrame frame{.block = app_.module().currentSong().block(shown_.block),
                             .topLine = topLine(),
                             .tracksX = trackX(0),
                             .viewport = viewport()->size(),
                             .page = shown_.page,
                             .cursorLine = shown_.line,
                             .cursorTrack = shown_.track,
                             .cursorColumn = shown_.column,
                             .selection = &selection_,
                             .linesPerBeat = shownLinesPerBeat_,
                             .tracksOff = tracksOff_,
                             .playLine = playLine_};
    painter_.paint(painter, area, frame);
}

} // namespace sx::ui
