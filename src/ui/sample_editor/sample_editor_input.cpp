// The sample editor's input: the view's mouse reports (selection, loop
// markers, drawing, the pointer's readout), keys (scrolling, octaves, the
// main window's file and transport keys, notes) and dropped files.
#include "ui/sample_editor/sample_editor_window.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/pitch_table.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "model/cells.h"
#include "model/module.h"
#include "player/player.h"
#include "sample_editing/key_selection.h"
#include "sample_editing/sample_loop.h"
#include "tracker_editing/note_keys.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/instruments/sample_loading.h"
#include "ui/main_window.h"
#include "ui/sample_editor/waveform_view.h"
#include "ui/tracker/key_translation.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>

namespace sx::ui {

namespace {

// With 8000 frames shown, an arrow key scrolls by 1000 frames.
constexpr int kScrollSteps = 8; // arrow keys scroll by an eighth of the display
// Frames a snapping loop marker looks for a zero crossing.
constexpr std::uint32_t kSnapReach = 4096;

} // namespace

void SampleEditorWindow::connectView() {
    // A mouse selection is stored in the editor, then the status line and the enabled state of the
    // actions follow it.
    view_->onSelect = [this](const SampleSelection& selection) {
        samples_.setSelection(selection);
        showStatusInfo();
        refreshActions();
    };
    view_->onDisplay = [this](const DisplayRange& shown) { setDisplay(shown); };
    view_->onLoopMarker = [this](bool endMarker, std::uint32_t frame, bool snap) {
        guardedCall([&] { moveLoopMarker(endMarker, frame, snap); });
    };
    view_->onLoopMarkerMoved = [this](bool endMarker, std::uint32_t frame) {
        // The loop the marker would give, live; the edit comes when it is let go.
        const Instrument& record = app_.module().instrument(std::max(slot_, 0));
        const std::uint32_t start = record.loopStart();
        const std::uint32_t end = start + record.loopLength();
        // For example, with a loop starting at 100 with length 50: dragging the end to 180 shows
        // {100, 80}, and dragging the start to 120 shows {120, 30}. Crossing the other marker
        // shows length 0.
        const ShownLoop loop = endMarker ? ShownLoop{start, frame > start ? frame - start : 0}
                                         : ShownLoop{frame, end > frame ? end - frame : 0};
        showLoopInfo(loop);
        // The end marker sits one past the last looped frame, so the readout shows the frame
        // before it.
        showPointer(endMarker && frame > 0 ? frame - 1 : frame, kLeftChannel);
    };
    view_->onDoubleClick = [this](std::uint32_t frame) { doubleClicked(frame); };
    view_->onStroke = [this](std::unique_ptr<SampleData> drawn) {
        guardedCall([&] { samples_.commitDrawing(std::move(drawn)); });
    };
    view_->onPointer = [this](std::optional<std::uint32_t> frame, int channel) {
        showPointer(frame, channel);
    };
    view_->onRulerClick = [this] { run(SampleCommand::RulerSeconds); };
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        // A scroll value already equal to the display's first frame changes nothing.
        if (static_cast<std::uint32_t>(value) == display_.first) return;
        setDisplay(limitDisplay(value, display_.size, limits()));
    });
}

void SampleEditorWindow::showPointer(std::optional<std::uint32_t> frame, int channel) {
    const SampleData* data = samples_.sample();
    // Cleared when there is no pointer frame, no sample, or the frame lies past the sample's end.
    if (!frame || data == nullptr || *frame >= data->length()) {
        pointerLabel_->clear();
        return;
    }
    // A mono sample always reads the left channel, whichever channel the pointer is over.
    const int shownChannel = data->stereo() ? channel : kLeftChannel;
    pointerLabel_->setText(QStringLiteral("%1 (%2 s): %3")
                               .arg(*frame)
                               .arg(static_cast<double>(*frame) / rate(), 0, 'f', 3)
                               .arg(data->value(*frame, shownChannel)));
}

void SampleEditorWindow::moveLoopMarker(bool endMarker, std::uint32_t frame, bool snap) {
    const SampleData* data = samples_.sample();
    // Without a sample, or while a long command runs, the drop is ignored and no edit is made.
    if (data == nullptr || busy()) return;
    const std::uint32_t length = data->length();
    if (snap) {
        // Searches at least 4096 frames, or a sixteenth of the display if that is more: 131072
        // frames shown gives 8192. With no crossing in reach, the frame is kept.
        const std::uint32_t reach = std::max(kSnapReach, display_.size / 16);
        if (const auto zero = nearestZeroCrossing(*data, kLeftChannel, frame, reach)) frame = *zero;
    }
    const Module& module = app_.module();
    const Instrument& record = module.instrument(slot_);
    const std::uint32_t start = record.loopStart();
    const std::uint32_t end = start + record.loopLength();
    std::unique_ptr<EditOperation> edit;
    if (endMarker) {
        // Never shorter than the shortest loop: a drag past the start stops there.
        const std::uint32_t newEnd =
            std::clamp<std::uint32_t>(frame, std::min(length, start + kShortestLoop), length);
        edit = makeInstrumentEdit("Move Loop End", module, slot_, [&](Instrument& r) {
            setLoop(r, length, start, newEnd - start);
        });
    } else {
        const std::uint32_t newStart =
            std::min<std::uint32_t>(frame, end >= kShortestLoop ? end - kShortestLoop : 0);
        edit = makeInstrumentEdit("Move Loop Start", module, slot_,
                                  [&](Instrument& r) { moveLoopStart(r, length, newStart); });
    }
    // One undo step for each release of a marker.
    app_.editor().perform(std::move(edit));
    showLoop();
}

void SampleEditorWindow::doubleClicked(std::uint32_t frame) {
    const Instrument& record = app_.module().instrument(std::max(slot_, 0));
    // Only a set loop of at least 3 frames counts. With loopStart 100 and length 50, frame 149 is
    // inside and frame 150 is not.
    const bool inLoop = record.flag(instflag::Loop) && record.loopLength() >= 3 &&
                        frame >= record.loopStart() &&
                        frame < record.loopStart() + record.loopLength();
    if (inLoop)
        samples_.selectLoop();
    else
        samples_.selectAll();
    syncSelection();
    refreshActions();
}

namespace {

// Keys outside this list give nullopt, and selectByKey() then declines so the key can scroll
// instead.
std::optional<SelectionMove> selectionMoveOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return SelectionMove::Back;
    case Qt::Key_Right:
        return SelectionMove::Forward;
    case Qt::Key_PageUp:
        return SelectionMove::PageBack;
    case Qt::Key_PageDown:
        return SelectionMove::PageForward;
    case Qt::Key_Home:
        return SelectionMove::ToStart;
    case Qt::Key_End:
        return SelectionMove::ToEnd;
    default:
        return std::nullopt;
    }
}

} // namespace

bool SampleEditorWindow::selectByKey(int key) {
    const SampleData* data = samples_.sample();
    const std::optional<SelectionMove> move = selectionMoveOf(key);
    if (data == nullptr || !move) return false;
    // A step is what a pixel column shows, a page what the display shows.
    const auto step = static_cast<std::uint32_t>(
        std::max<std::int64_t>(display_.size / std::max(view_->columns(), 1), 1));
    const SampleSelection& selection = samples_.selection();
    // keySelection_ carries the key selection between presses, so each Shift move continues from
    // the last one.
    const KeySelection keys = moveSelectionEnd(keySelectionFrom(selection, keySelection_), *move,
                                               step, display_.size, data->length());
    keySelection_ = keys;
    setSelection(selectionOf(keys, selection));
    // Scrolls so the moving end of the selection stays in sight.
    setDisplay(scrollTo(display_, keys.moving, limits()));
    return true;
}

void SampleEditorWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const SampleData* data = samples_.sample();
    // Selecting, as in a text editor.
    if (modifiers == Qt::NoModifier && (event->modifiers() & Qt::ShiftModifier) != 0 &&
        selectByKey(event->key()))
        return;
    // Moving the display.
    if (modifiers == Qt::NoModifier && data != nullptr) {
        const DisplayLimits within{data->length(), 1};
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // An eighth of the display, at least 1 frame.
            const std::int64_t step = std::max<std::uint32_t>(display_.size / kScrollSteps, 1);
            setDisplay(scrollBy(display_, event->key() == Qt::Key_Left ? -step : step, within));
            return;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            setDisplay(scrollBy(display_,
                                event->key() == Qt::Key_PageUp ? -std::int64_t{display_.size}
                                                               : std::int64_t{display_.size},
                                within));
            return;
        case Qt::Key_Home:
            // Scrolling back by the whole length reaches the start from any position.
            setDisplay(scrollBy(display_, -std::int64_t{data->length()}, within));
            return;
        case Qt::Key_End:
            setDisplay(scrollBy(display_, data->length(), within));
            return;
        default:
            break;
        }
    }
    // Ctrl and Alt keys the window has no command for: the main window's
    // file and transport keys (Save, Open, Play Block), never its block or
    // track edits, which would change what is not in sight.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        // The key combination is looked up in the main window's command table. Only the listed
        // commands are passed on.
        const CommandId id = main_.commands().commandForKeys(QKeySequence(event->keyCombination()));
        static constexpr CommandId kForwarded[] = {
            cmd::Open,      cmd::Save,          cmd::PlaySong, cmd::ContinueSong,
            cmd::PlayBlock, cmd::ContinueBlock, cmd::Stop};
        if (std::find(std::begin(kForwarded), std::end(kForwarded), id) != std::end(kForwarded)) {
            main_.commands().trigger(id);
            return;
        }
        // Other Ctrl and Alt keys go to the base class's handling.
        QMainWindow::keyPressEvent(event);
        return;
    }
    // F1..F4 choose the keyboard's octave, as in the tracker.
    if (modifiers == Qt::NoModifier && event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F4) {
        const Module& module = app_.module();
        const bool midi = module.instrument(module.currentInstrument()).isMidi();
        options().set(
            optkey::KeyboardOctaves,
            octaveForKey(event->key() - Qt::Key_F1, options().get(optkey::KeyboardOctaves), midi));
        return;
    }
    playNoteKey(event);
}

void SampleEditorWindow::playNoteKey(QKeyEvent* event) {
    // A held key plays its note once, not on every auto-repeat.
    if (event->isAutoRepeat()) return;
    const std::uint16_t position = positionOf(*event);
    const Module& module = app_.module();
    const int slot = module.currentInstrument();
    const int defaultPitch =
        std::clamp(nearestNote(module.instrument(slot).effectiveRate()) + 1, 1, 127);
    const std::optional<std::uint8_t> note =
        noteForKey({position, (event->modifiers() & Qt::ShiftModifier) != 0},
                   options().get(optkey::KeyboardOctaves), static_cast<std::uint8_t>(defaultPitch));
    // Keys that give no note, give a note-off, or meet an unused slot go to the base class's key
    // handling.
    if (!note || *note == note::Off || !module.slotInUse(slot)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    app_.soundStarts().run(
        [&] { app_.player().queueLiveNote(*note, 0, static_cast<std::uint32_t>(slot)); });
}

void SampleEditorWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Dragged files are accepted only when no recording runs and the window is idle. dropEvent()
    // checks again, because this can change during the drag.
    if (!droppedFiles(event->mimeData()).isEmpty() && !app_.recording() && !busy())
        event->acceptProposedAction();
}

void SampleEditorWindow::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty() || app_.recording() || busy()) return;
    event->acceptProposedAction();
    // The first file into the slot shown, as one step.
    guardedCall([&] { loadSampleFiles(app_, app_.module().currentInstrument(), {files.front()}); });
    activateWindow();
}

} // namespace sx::ui
