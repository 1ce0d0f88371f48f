// The sample editor's window events: shown and hidden (the play cursor's
// watch and timer), closed (its dialogs with it), resized (freehand drawing
// needs a column per frame), its palette followed by the toolbar's icons.
#include "ui/sample_editor/sample_editor_window.h"

#include "player/player.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/sample_editor/play_cursor.h"
#include "ui/sample_editor/sample_dialogs.h"
#include "ui/sample_editor/sample_icons.h"
#include "ui/sample_editor/waveform_view.h"

#include <QAction>
#include <QShowEvent>

#include <algorithm>

namespace sx::ui {

namespace {

constexpr std::uint32_t kWatchParameter = 1;

} // namespace

void SampleEditorWindow::pollPlayCursor() {
    const std::optional<std::uint32_t> at =
        app_.player().soundActive() ? watch_->position() : std::nullopt;
    view_->setPlayPosition(at);
}

void SampleEditorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    app_.player().setSampleEditorWatch(watch_, kWatchParameter);
    playTimer_.start();
}

void SampleEditorWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (event->spontaneous()) return; // minimised: the sound still plays here
    app_.player().setSampleEditorWatch({}, 0);
    playTimer_.stop();
    watch_->clear();
    view_->setPlayPosition(std::nullopt);
}

void SampleEditorWindow::closeEvent(QCloseEvent* event) {
    // Hidden, not destroyed: the copy buffer and the settings stay.
    for (auto& [kind, dialog] : dialogs_)
        if (dialog && kind != SampleDialogKind::Record) dialog->close();
    QMainWindow::closeEvent(event);
    main_.activateWindow();
}

void SampleEditorWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (freehand_ && !freehandPossible(display_, view_->columns())) setFreehand(false);
}

void SampleEditorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        for (const SampleCommand id : sampleToolbar())
            if (id != SampleCommand::Close)
                actions_.at(id)->setIcon(sampleCommandIcon(id, palette()));
}

} // namespace sx::ui
