// The tracker view's input: keys (translated to key positions for note
// entry), MIDI notes from the input port, and the mouse (clicks place the
// cursor, drags select, the wheel scrolls, the context menu offers the
// range commands).

#include "ui/tracker/tracker_view.h"

#include "shell/command_table.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/main_window.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace sx::ui {

namespace {
constexpr int kWheelLines = 3;
} // namespace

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

bool TrackerView::auditionKey(QKeyEvent* event) {
    controls_.follow(*event);
    bool taken = false;
    guardedCall([&] { taken = entry_->auditionKey(translateKey(*event, controls_)); });
    return taken;
}

void TrackerView::keyPressEvent(QKeyEvent* event) {
    // Not the scroll area's own cursor keys: a key note entry does not take
    // goes on to the window (the menu key opens the context menu).
    event->setAccepted(keyPress(event));
}

bool TrackerView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Before they are menu keys, F1-F4 set the keyboard octave here (F1
        // is Help Topics elsewhere), and the keypad picks instruments
        // (Del on the keypad is not the Delete command).
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool octave = key->modifiers() == Qt::NoModifier && key->key() >= Qt::Key_F1 &&
                            key->key() <= Qt::Key_F4;
        if (octave || (key->modifiers() & Qt::KeypadModifier) != 0) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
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
    const int column = layout_.columnAt(x);
    const int page = layout_.pages > 1 && column >= 3 ? layout_.pageAt(x) : -1;
    return Hit{line, track, column, x, page};
}

void TrackerView::placeCursor(const Hit& hit) {
    if (hit.page >= 0 && hit.page != entry_->page()) entry_->setPage(hit.page);
    moveCursorTo({hit.line, hit.track, hit.column});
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
    dragCorners_.reset();
    selection_.present = false;
    placeCursor(*hit);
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
    dragCorners_ = DragCorners{{dragStart_->line, dragStart_->track, dragStart_->column},
                               {hit->line, hit->track, hit->column}};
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
        placeCursor(*hit);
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
