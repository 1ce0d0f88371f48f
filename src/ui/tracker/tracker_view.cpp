#include "ui/tracker/tracker_view.h"

#include "ui/midi_input_link.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "tracker_editing/programmable_keys.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "shell/command_table.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/colour_button.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/midi_input_link.h"
#include "ui/tracker/track_header.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

namespace sx::ui {

namespace {

constexpr int kFollowIntervalMs = 40;
constexpr int kWheelLines = 3;
constexpr qsizetype kCellCacheLimit = 4096;

QFont trackerFont() {
    const TrackerFontChoice& choice = options().trackerFont().choice();
    QFont font = choice.isDefault ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                  : QFont(QString::fromStdString(choice.face));
    if (!choice.isDefault && choice.points > 0) font.setPointSize(choice.points);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(QFont::Normal);
    font.setKerning(false);
    return font;
}

QColor mixed(const QColor& a, const QColor& b, int percentOfB) {
    const auto mix = [percentOfB](int x, int y) { return x + (y - x) * percentOfB / 100; };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())};
}

} // namespace

// ------------------------------------------------------------ the player

class TrackerView::Player final : public NotePlayer {
public:
    explicit Player(SonorixApp& app) : app_(app) {}
    void playNote(std::uint8_t note, int track, int slot) override {
        app_.soundStarts().run([&] {
            app_.player().queueLiveNote(note, static_cast<std::uint32_t>(track),
                                        static_cast<std::uint32_t>(slot));
        });
    }
    void playLine(std::size_t block, int line) override {
        app_.soundStarts().run([&] {
            app_.player().playLine(app_.module(), static_cast<std::uint32_t>(block), line);
        });
    }
    [[nodiscard]] bool playingSong() const override { return app_.player().playing(); }
    void setTrackEnabled(int track, bool on) override {
        app_.player().setTrackEnabled(track, on);
        notifyChange(ModelChange::Track, track);
    }
    [[nodiscard]] bool trackEnabled(int track) const override {
        return app_.player().trackEnabled(track);
    }

private:
    SonorixApp& app_;
};

// ---------------------------------------------- commands of the keyboard

class TrackerView::Commands final : public TrackerCommands {
public:
    explicit Commands(TrackerView& view) : view_(view) {}

    bool run(TrackerCommand command, int argument) override {
        if (const CommandId id = menuCommand(command); id != 0)
            return view_.window_.commands().trigger(id);
        bool done = true;
        view_.runRange([&](RangeContext& context) {
            switch (command) {
            case TrackerCommand::DeleteLine:
                range::deleteLineInTrack(context);
                break;
            case TrackerCommand::InsertLine:
                range::insertLineInTrack(context);
                break;
            case TrackerCommand::DeleteTrack:
                range::trackFromBlock(context, false);
                break;
            case TrackerCommand::InsertTrack:
                range::trackIntoBlock(context, false);
                break;
            case TrackerCommand::DeleteSelection:
                done = range::deleteSelection(context);
                break;
            case TrackerCommand::SelectTrack:
                range::selectTrack(context);
                break;
            case TrackerCommand::SelectBlock:
                range::selectBlock(context);
                break;
            case TrackerCommand::ClearTrackToEnd:
                range::clearToEnd(context, false);
                break;
            case TrackerCommand::ClearAllTracksToEnd:
                range::clearToEnd(context, true);
                break;
            case TrackerCommand::ApplyProgrammableKey:
                view_.entry_->applyProgrammableKey(programmableKeys().key(argument),
                                                   view_.selection_);
                break;
            case TrackerCommand::StoreProgrammableKey:
                if (const Block* block = context.block())
                    programmableKeys().storeFromCursor(argument, *block, context.line,
                                                       context.track, context.page);
                break;
            default:
                done = false;
                break;
            }
        });
        return done;
    }

    [[nodiscard]] bool hasSelection() const override { return view_.selection_.present; }

private:
    static CommandId menuCommand(TrackerCommand command) {
        switch (command) {
        case TrackerCommand::Stop:
            return cmd::Stop;
        case TrackerCommand::ContinueSong:
            return cmd::ContinueSong;
        case TrackerCommand::ContinueBlock:
            return cmd::ContinueBlock;
        case TrackerCommand::PlayBlock:
            return cmd::PlayBlock;
        case TrackerCommand::PlaySong:
            return cmd::PlaySong;
        case TrackerCommand::Copy:
            return cmd::Copy;
        case TrackerCommand::Cut:
            return cmd::Cut;
        case TrackerCommand::Paste:
            return cmd::Paste;
        case TrackerCommand::CopyBlock:
            return cmd::CopyBlock;
        case TrackerCommand::CutBlock:
            return cmd::CutBlock;
        case TrackerCommand::PasteBlock:
            return cmd::PasteBlock;
        case TrackerCommand::DeleteBlock:
            return cmd::DeleteCurrentBlock;
        case TrackerCommand::DeleteLastBlock:
            return cmd::DeleteLastBlock;
        case TrackerCommand::FindReplace:
            return cmd::FindAndReplace;
        case TrackerCommand::DeleteInstrument:
            return cmd::DeleteInstrument;
        case TrackerCommand::DeleteUnusedInstruments:
            return cmd::DeleteUnusedInstruments;
        case TrackerCommand::NewBlockBefore:
            return cmd::NewBlock;
        case TrackerCommand::NewBlockAfterLast:
            return cmd::NewBlockAfterLast;
        case TrackerCommand::JoinBlocks:
            return cmd::JoinBlocks;
        case TrackerCommand::SplitBlock:
            return cmd::SplitBlock;
        case TrackerCommand::New:
            return cmd::New;
        case TrackerCommand::Open:
            return cmd::Open;
        case TrackerCommand::Save:
            return cmd::Save;
        case TrackerCommand::PitchSlide:
            return cmd::PitchSlide03;
        case TrackerCommand::PitchSlideUpDown:
            return cmd::PitchSlide0102;
        default:
            return 0;
        }
    }

    TrackerView& view_;
};

// ------------------------------------------------------------- the view

TrackerView::TrackerView(MainWindow& window)
    : QAbstractScrollArea(&window), window_(window), app_(window.app()),
      player_(std::make_unique<Player>(app_)), commands_(std::make_unique<Commands>(*this)),
      entry_(std::make_unique<NoteEntry>(app_.editor(), options(), *player_, *commands_)) {
    setObjectName(QStringLiteral("SorxTrackerWClass"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setFocusProxy(this);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Tracker"));

    header_ = new TrackHeaderBar(*this, this);
    window.noteKeys = [this](QKeyEvent* event) { return keyPress(event); };
    connect(&app_, &SonorixApp::moduleChanged, this, &TrackerView::modelChanged);
    connect(&window, &MainWindow::appearanceChanged, this, [this] { appearanceChanged(); });
    app_.midiInput().input().addListener(*this);
    followTimer_.setInterval(kFollowIntervalMs);
    connect(&followTimer_, &QTimer::timeout, this, [this] { followPlay(); });
    followTimer_.start();

    registerCommands();
    appearanceChanged();
    cursorChanged();
}

TrackerView::~TrackerView() {
    app_.midiInput().input().removeListener(*this);
}

SonorixApp& TrackerView::app() {
    return app_;
}

RangeContext TrackerView::rangeContext() {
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
    RangeContext context = rangeContext();
    operation(context);
    // Find moves the cursor to its match; other operations leave it.
    if (context.track != entry_->track()) entry_->setTrack(context.track);
    if (context.page != entry_->page()) entry_->setPage(context.page);
    cursorChanged();
}

void TrackerView::registerCommands() {
    CommandRouter& r = window_.commands();
    const auto ranged = [this](std::function<void(RangeContext&)> operation) {
        return [this, operation = std::move(operation)] { runRange(operation); };
    };
    const auto selected = [this] { return selection_.present; };
    r.handle(cmd::Cut, ranged([](RangeContext& c) {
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
    r.handle(cmd::TrackIntoBlock, ranged([](RangeContext& c) { range::trackIntoBlock(c, false); }));
    r.handle(cmd::TrackIntoAllBlocks,
             ranged([](RangeContext& c) { range::trackIntoBlock(c, true); }));
    r.handle(cmd::TrackFromBlock, ranged([](RangeContext& c) { range::trackFromBlock(c, false); }));
    r.handle(cmd::TrackFromAllBlocks,
             ranged([](RangeContext& c) { range::trackFromBlock(c, true); }));
    r.handle(cmd::LineIntoBlock, ranged([](RangeContext& c) { range::lineIntoBlock(c); }));
    r.handle(cmd::LineFromBlock, ranged([](RangeContext& c) { range::lineFromBlock(c); }));
    (void)selected;
}

// ------------------------------------------------------------------ keys

bool TrackerView::keyPress(QKeyEvent* event) {
    controls_.follow(*event);
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false;
    default:
        break;
    }
    bool taken = false;
    guardedCall([&] { taken = entry_->keyDown(translateKey(*event, controls_)); });
    cursorChanged();
    return taken;
}

void TrackerView::keyPressEvent(QKeyEvent* event) {
    // Keys the routing passed on: not the scroll area's own cursor keys.
    event->ignore();
}

void TrackerView::keyReleaseEvent(QKeyEvent* event) {
    controls_.follow(*event);
    guardedCall([&] { entry_->keyUp(translateKey(*event, controls_)); });
    cursorChanged();
    event->accept();
}

bool TrackerView::focusNextPrevChild(bool /*next*/) {
    return false; // Tab shows the next command page
}

void TrackerView::focusOutEvent(QFocusEvent* event) {
    // A chord never outlives the keyboard focus (its key-up goes elsewhere).
    if (entry_->chordActive()) {
        KeyEvent up;
        guardedCall([&] { entry_->keyUp(up); });
        cursorChanged();
    }
    QAbstractScrollArea::focusOutEvent(event);
}

void TrackerView::noteOn(const MidiNoteEntry& note) {
    guardedCall([&] { entry_->noteInput(note.note, note.volume); });
    cursorChanged();
}

void TrackerView::noteOff(const MidiNoteEntry& /*note*/) {
    guardedCall([&] { entry_->noteInputReleased(); });
    cursorChanged();
}

// ------------------------------------------------------ model and cursor

TrackerView::Cursor TrackerView::currentCursor() const {
    Cursor cursor;
    const Module& module = app_.module();
    const Song& song = module.currentSong();
    const PositionSnapshot position = song.position().snapshot();
    cursor.song = module.currentSongIndex();
    cursor.block = position.block;
    cursor.line = position.line;
    cursor.track = entry_->track();
    cursor.column = entry_->column();
    cursor.page = entry_->page();
    if (const Block* block = song.block(position.block)) {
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
    const bool shape = now.song != before.song || now.block != before.block ||
                       now.tracks != before.tracks || now.lines != before.lines ||
                       now.pages != before.pages;
    if (shape) {
        // Another block: its own selection does not carry over.
        if (now.block != before.block || now.song != before.song) selection_.present = false;
        header_->setTracks(now.tracks);
        updateScrollRange();
        viewport()->update();
    } else if (now.line != before.line) {
        viewport()->update(); // the lines move past the centred cursor
    } else if (now.track != before.track || now.column != before.column) {
        repaintCaret(before);
        repaintCaret(now);
    } else if (now.page != before.page) {
        viewport()->update();
    }
    const bool selectionMoved = !(selection_ == shownSelection_);
    if (selectionMoved) repaintSelection(shownSelection_);
    shownSelection_ = selection_;
    if (now.track != before.track || shape) ensureTrackVisible();
    if (now.track != before.track || now.page != before.page || shape || now.line != before.line)
        window_.setCursor(StatusCursor{now.track, now.page});
    if (!(now == before) || selectionMoved) emit cursorMoved();
}

void TrackerView::modelChanged(const ChangeEvent& change) {
    switch (change.what) {
    case ModelChange::Cells:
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
        [[fallthrough]];
    case ModelChange::SongList:
        selection_.present = false;
        shown_ = Cursor{};
        header_->refresh();
        viewport()->update();
        break;
    case ModelChange::Block:
    case ModelChange::BlockList:
    case ModelChange::Sequences:
    case ModelChange::Sections:
    case ModelChange::Position:
        viewport()->update();
        break;
    default:
        break;
    }
    cursorChanged();
}

void TrackerView::followPlay() {
    if (!app_.player().playing() && shown_.line == currentCursor().line) return;
    cursorChanged();
}

void TrackerView::setLine(int line) {
    Song& song = app_.module().currentSong();
    auto lock = song.position().lock();
    song.position().setLine(std::clamp(line, 0, std::max(shown_.lines - 1, 0)));
}

// --------------------------------------------------------------- layout

void TrackerView::appearanceChanged() {
    const Options& table = options();
    font_ = trackerFont();
    const QFontMetrics metrics(font_);
    layout_.charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    layout_.lineHeight = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    layout_.gaps = {table.get(optkey::DisplayGapInstrNumCommand),
                    table.get(optkey::DisplayGapCommandLevel),
                    table.get(optkey::DisplayGapLevelBytes)};
    colours_.background = colourFromOption(table.get(optkey::DisplayColorBackground));
    colours_.note = colourFromOption(table.get(optkey::DisplayColorNote));
    colours_.instrument = colourFromOption(table.get(optkey::DisplayColorInstrNum));
    colours_.command = colourFromOption(table.get(optkey::DisplayColorCommand));
    colours_.level1 = colourFromOption(table.get(optkey::DisplayColorLevel1));
    colours_.level2 = colourFromOption(table.get(optkey::DisplayColorLevel2));
    colours_.selection = colourFromOption(table.get(optkey::DisplayColorSelection));
    // Lines beyond the block's ends, the line numbers and the cursor line
    // are told apart by shades of the chosen colours.
    colours_.outside = mixed(colours_.background, colours_.note, 8);
    colours_.lineNumber = mixed(colours_.background, colours_.note, 60);
    colours_.cursorLine = colours_.note;
    colours_.cursorLine.setAlpha(36);
    dropCellCache();
    relayout();
}

void TrackerView::relayout() {
    header_->relayout();
    setViewportMargins(0, header_->heightFor(), 0, 0);
    placeHeader();
    updateScrollRange();
    viewport()->update();
}

void TrackerView::placeHeader() {
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.x(), area.y() - header_->heightFor(), area.width(),
                         header_->heightFor());
    header_->setOffset(layout_.lineNumberWidth() - horizontalScrollBar()->value());
}

void TrackerView::updateScrollRange() {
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
    return std::max(0, viewport()->height() / layout_.lineHeight / 2);
}

int TrackerView::topLine() const {
    return shown_.line - centreRow();
}

QRect TrackerView::cellRect(int line, int track) const {
    const int row = line - topLine();
    return QRect(trackX(track), row * layout_.lineHeight, layout_.trackWidth(), layout_.lineHeight)
        .intersected(viewport()->rect());
}

void TrackerView::repaintCells(const CellArea& area) {
    if (area.empty()) {
        viewport()->update();
        return;
    }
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
        return s.present ? CellArea{s.firstLine, s.firstTrack, s.lines(), s.tracks()} : CellArea{};
    };
    if (before.present) repaintCells(area(before));
    if (selection_.present) repaintCells(area(selection_));
}

// -------------------------------------------------------------- drawing

const QImage& TrackerView::fieldImage(TrackerLayout::Field field, int value, bool selected) {
    const quint32 key = quint32(field) | quint32(value) << 4 | quint32(selected) << 16;
    const auto found = fieldCache_.constFind(key);
    if (found != fieldCache_.constEnd()) return *found;

    using F = TrackerLayout::Field;
    char text[8];
    QColor colour;
    switch (field) {
    case F::Note:
        // 0x100 marks an empty note that carries an instrument ("-|-").
        std::snprintf(text, sizeof text, "%s",
                      value == 0x100 ? "-|-" : noteText(static_cast<std::uint8_t>(value)).c_str());
        colour = colours_.note;
        break;
    case F::Instrument:
        std::snprintf(text, sizeof text, " %2X", static_cast<unsigned>(value));
        colour = colours_.instrument;
        break;
    case F::Command:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        colour = colours_.command;
        break;
    case F::LevelHigh:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        colour = colours_.level1;
        break;
    case F::LevelLow:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
        colour = colours_.level2;
        break;
    }
    const qreal ratio = cachedRatio_;
    QImage image(
        QSize(qCeil(layout_.field(field).width * ratio), qCeil(layout_.lineHeight * ratio)),
        QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(selected ? colours_.selection : colours_.background);
    QPainter painter(&image);
    painter.setFont(font_);
    painter.setPen(colour);
    painter.drawText(0, ascent_, QString::fromLatin1(text));
    painter.end();
    return *fieldCache_.insert(key, image);
}

const QImage& TrackerView::cellImage(const NoteCell& note, const CommandCell& command, int part) {
    const quint64 key = quint64(note.note) | quint64(note.instrument) << 8 |
                        quint64(command.command) << 16 | quint64(command.levelHigh) << 24 |
                        quint64(command.levelLow) << 32 | quint64(part) << 40;
    const auto found = cellCache_.constFind(key);
    if (found != cellCache_.constEnd()) return *found;
    if (cellCache_.size() >= kCellCacheLimit) cellCache_.clear();

    const qreal ratio = cachedRatio_;
    // Opaque images: drawing them is a copy, not a blend.
    QImage image(QSize(qCeil(layout_.trackWidth() * ratio), qCeil(layout_.lineHeight * ratio)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(colours_.background);
    QPainter painter(&image);
    const bool notes = (part & static_cast<int>(PartMode::Notes)) != 0;
    const bool commands = (part & static_cast<int>(PartMode::Commands)) != 0;
    if (notes) {
        const TrackerLayout::Span span = layout_.notePart();
        painter.fillRect(span.x, 0, span.width, layout_.lineHeight, colours_.selection);
    }
    if (commands) {
        const TrackerLayout::Span span = layout_.commandPart();
        painter.fillRect(span.x, 0, span.width - layout_.charWidth, layout_.lineHeight,
                         colours_.selection);
    }
    using F = TrackerLayout::Field;
    const auto put = [&](F field, int value, bool selected) {
        painter.drawImage(QPoint(layout_.field(field).x, 0), fieldImage(field, value, selected));
    };
    put(F::Note, note.note == note::Empty && note.instrument != 0 ? 0x100 : note.note, notes);
    put(F::Instrument, note.instrument, notes);
    put(F::Command, command.command, commands);
    put(F::LevelHigh, command.levelHigh, commands);
    put(F::LevelLow, command.levelLow, commands);
    painter.end();
    return *cellCache_.insert(key, image);
}

void TrackerView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    paintArea(painter, event->rect());
}

void TrackerView::paintArea(QPainter& painter, const QRect& area) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio != cachedRatio_) {
        cachedRatio_ = ratio;
        dropCellCache();
    }
    const Song& song = app_.module().currentSong();
    const Block* block = song.block(shown_.block);
    const int lineHeight = layout_.lineHeight;
    const int trackWidth = layout_.trackWidth();
    const int numbers = layout_.lineNumberWidth();
    const int top = topLine();
    const int firstRow = std::max(0, area.top() / lineHeight);
    const int lastRow = area.bottom() / lineHeight;
    const int firstTrack = std::max(0, (std::max(area.left(), numbers) - trackX(0)) / trackWidth);
    // The block as it is now, should a change not have reached the view yet.
    const int tracks = block != nullptr ? std::min(block->tracks(), NoteEntry::kTracks) : 0;
    const int lastTrack = std::min(tracks - 1, (area.right() - trackX(0)) / trackWidth);
    const bool fromOne = options().get(optkey::DisplayLineNumberingStartsAt1) != 0;
    const bool noZeros = options().get(optkey::DisplayNoLeading0sInLineNumbers) != 0;
    const int page = shown_.page;

    painter.setClipRect(area);
    // The cells cover their own ground: only what lies right of the last
    // track needs the background.
    const int tracksEnd = trackX(tracks);
    if (tracksEnd < area.right() + 1)
        painter.fillRect(QRect(tracksEnd, area.top(), area.right() + 1 - tracksEnd, area.height()),
                         colours_.background);
    // Tracks first, clipped right of the line numbers.
    painter.save();
    painter.setClipRect(
        area.intersected(QRect(numbers, 0, viewport()->width(), viewport()->height())));
    for (int row = firstRow; row <= lastRow; ++row) {
        const int line = top + row;
        const int y = row * lineHeight;
        if (block == nullptr || line < 0 || line >= block->lines()) {
            painter.fillRect(QRect(numbers, y, viewport()->width() - numbers, lineHeight),
                             colours_.outside);
            continue;
        }
        const bool selectedLine =
            selection_.present && line >= selection_.firstLine && line <= selection_.lastLine;
        for (int track = firstTrack; track <= lastTrack; ++track) {
            const int part =
                selectedLine && track >= selection_.firstTrack && track <= selection_.lastTrack
                    ? static_cast<int>(selection_.part)
                    : 0;
            const CommandCell& command =
                block->command(line, track, page < block->pages() ? page : 0);
            painter.drawImage(QPoint(trackX(track), y),
                              cellImage(block->note(line, track), command, part));
        }
    }
    // The cursor line and the caret.
    const int cursorY = (shown_.line - top) * lineHeight;
    painter.fillRect(QRect(numbers, cursorY, viewport()->width() - numbers, lineHeight),
                     colours_.cursorLine);
    if (block != nullptr && shown_.track < tracks) {
        const TrackerLayout::Span caret = layout_.caret(shown_.column);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(QRect(trackX(shown_.track) + caret.x, cursorY, caret.width, lineHeight),
                         Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.restore();

    // Line numbers.
    if (area.left() < numbers) {
        painter.fillRect(QRect(0, area.top(), numbers, area.height()), colours_.background);
        painter.setFont(font_);
        painter.setPen(colours_.lineNumber);
        char text[16];
        for (int row = firstRow; row <= lastRow; ++row) {
            const int line = top + row;
            if (block == nullptr || line < 0 || line >= block->lines()) {
                painter.fillRect(QRect(0, row * lineHeight, numbers, lineHeight), colours_.outside);
                continue;
            }
            const long shownNumber = line + (fromOne ? 1 : 0);
            std::snprintf(text, sizeof text, noZeros ? "%4ld" : "%04ld", shownNumber);
            if (line == shown_.line) painter.setPen(colours_.note);
            painter.drawText(layout_.charWidth, row * lineHeight + ascent_,
                             QString::fromLatin1(text));
            if (line == shown_.line) painter.setPen(colours_.lineNumber);
        }
    }
}

// ---------------------------------------------------------------- mouse

std::optional<TrackerView::Hit> TrackerView::hitAt(QPoint point, bool clampToBlock) const {
    if (shown_.tracks <= 0 || shown_.lines <= 0) return std::nullopt;
    const int relative = point.x() - trackX(0);
    int track = relative >= 0 ? relative / layout_.trackWidth() : -1;
    int line = topLine() + (point.y() >= 0 ? point.y() / layout_.lineHeight : -1);
    if (!clampToBlock && (point.x() < layout_.lineNumberWidth() || track < 0 ||
                          track >= shown_.tracks || line < 0 || line >= shown_.lines))
        return std::nullopt;
    track = std::clamp(track, 0, shown_.tracks - 1);
    line = std::clamp(line, 0, shown_.lines - 1);
    const int x = std::clamp(relative - track * layout_.trackWidth(), 0, layout_.trackWidth());
    return Hit{line, track, layout_.columnAt(x), x};
}

void TrackerView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const bool middle = event->button() == Qt::MiddleButton;
    if (event->button() != Qt::LeftButton && !middle) return;
    const std::optional<Hit> hit = hitAt(event->position().toPoint(), false);
    if (!hit) return;
    // Alt (or Shift+Alt, or the middle button, where the window manager
    // takes Alt+drag) selects the note or the command part.
    const bool partial = middle || (event->modifiers() & Qt::AltModifier) != 0;
    const int noteChars = TrackerLayout::kPadding + 6 * layout_.charWidth;
    dragPart_ =
        !partial ? PartMode::Whole : (hit->x < noteChars ? PartMode::Notes : PartMode::Commands);
    dragStart_ = hit;
    selection_.present = false;
    entry_->setTrack(hit->track);
    entry_->setColumn(hit->column);
    setLine(hit->line);
    cursorChanged();
}

void TrackerView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragStart_ || (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) == 0) return;
    const std::optional<Hit> hit = hitAt(event->position().toPoint(), true);
    if (!hit) return;
    if (hit->line == dragStart_->line && hit->track == dragStart_->track && !selection_.present)
        return; // still a click
    selection_ = Selection{.present = true,
                           .firstTrack = std::min(hit->track, dragStart_->track),
                           .lastTrack = std::max(hit->track, dragStart_->track),
                           .firstLine = std::min(hit->line, dragStart_->line),
                           .lastLine = std::max(hit->line, dragStart_->line),
                           .part = dragPart_};
    cursorChanged();
}

void TrackerView::mouseReleaseEvent(QMouseEvent* /*event*/) {
    dragStart_.reset();
}

void TrackerView::wheelEvent(QWheelEvent* event) {
    const QPoint steps = event->angleDelta() / 120;
    if (steps.x() != 0 || (event->modifiers() & Qt::ShiftModifier) != 0) {
        const int notches = steps.x() != 0 ? steps.x() : steps.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                        notches * layout_.trackWidth());
    } else if (steps.y() != 0) {
        setLine(shown_.line - steps.y() * kWheelLines);
        cursorChanged();
    }
    event->accept();
}

void TrackerView::contextMenuEvent(QContextMenuEvent* event) {
    if (const std::optional<Hit> hit = hitAt(event->pos(), false);
        hit && !(selection_.present && hit->line >= selection_.firstLine &&
                 hit->line <= selection_.lastLine && hit->track >= selection_.firstTrack &&
                 hit->track <= selection_.lastTrack)) {
        // A click outside the selection moves the cursor there first.
        entry_->setTrack(hit->track);
        entry_->setColumn(hit->column);
        setLine(hit->line);
        cursorChanged();
    }
    QMenu menu(this);
    CommandRouter& r = window_.commands();
    for (const CommandId id : {cmd::Cut, cmd::Copy, cmd::Paste, cmd::Delete})
        menu.addAction(r.action(id));
    menu.addSeparator();
    for (const CommandId id : {cmd::InsertCommand, cmd::Transpose, cmd::FindAndReplace})
        menu.addAction(r.action(id));
    r.refresh();
    menu.exec(event->globalPos());
}

} // namespace sx::ui
