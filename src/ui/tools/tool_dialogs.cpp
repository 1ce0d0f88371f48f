/*
 * Builds the tracker's editing-tool dialogs: Transpose, Find & Replace, Generate Slide, Volume
 * Echo, Insert Command and Programmable Keys. Each dialog holds a TrackerView reference and edits
 * by passing tracker_.runRange a lambda that calls a tools:: or range:: function on the
 * RangeContext. Settings stored in options are bound to controls with bindList or bindSpin and
 * read back from options when an action runs. Find & Replace keeps its cells in the application's
 * clipboards, and Programmable Keys keeps its data in programmableKeys(); both re-show that shared
 * state after every change through showCells or showKey. Transpose and Find & Replace follow the
 * tracker's cursorMoved signal so that their area list offers "Selection" while one exists.
 */
#include "ui/tools/tool_dialogs.h"

#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/block.h"
#include "tracker_editing/command_selector.h"
#include "tracker_editing/programmable_keys.h"
#include "tracker_editing/range_ops.h"
#include "tracker_editing/range_tools.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/tools/cell_controls.h"
#include "ui/tracker/tracker_view.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

QDialogButtonBox* closeButton(QDialog* dialog) {
    // The Close button has the reject role, so it closes the dialog the same way Escape does.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QPushButton* button(const QString& text, QWidget* parent, std::function<void()> action) {
    auto* made = new QPushButton(text, parent);
    // Auto-default is turned off so that pressing Return in a field of the dialog does not click
    // this button. The click runs the action wrapped by guarded.
    made->setAutoDefault(false);
    QObject::connect(made, &QPushButton::clicked, parent, guarded(std::move(action)));
    return made;
}

// The cell under the tracker's cursor on the view's page, mask 0.
MaskedCell cursorCell(TrackerView& tracker) {
    // A default cell is returned when there is no block or the cursor lies outside it.
    MaskedCell cell;
    const RangeContext context = tracker.rangeContext();
    if (const Block* block = context.block();
        block && block->contains(context.line, context.track)) {
        cell.note = block->note(context.line, context.track);
        // The command is read from page 0 when the view's page is past the block's pages. For
        // example, a view on page 2 of a block with pages 0 and 1 reads page 0.
        cell.command = block->command(context.line, context.track,
                                      context.page < block->pages() ? context.page : 0);
    }
    return cell;
}

const QString kConfigFilter = QStringLiteral("Config Files (*.cfg)");

} // namespace

// ------------------------------------------------------------ Transpose

TransposeDialog::TransposeDialog(TrackerView& tracker, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Transpose"), mainWindow, QStringLiteral("Transpose")),
      tracker_(tracker) {
    auto* layout = new QVBoxLayout(this);
    auto* moves = new QGridLayout;
    // Amounts are in half steps, so an octave is 12.
    moves->addWidget(button(QStringLiteral("Octave Up"), this, [this] { transpose(12); }), 0, 0);
    moves->addWidget(button(QStringLiteral("Halfstep Up"), this, [this] { transpose(1); }), 0, 1);
    moves->addWidget(button(QStringLiteral("Octave Down"), this, [this] { transpose(-12); }), 1, 0);
    moves->addWidget(button(QStringLiteral("Halfstep Down"), this, [this] { transpose(-1); }), 1,
                     1);
    layout->addLayout(moves);
    auto* outOfRange = new QComboBox(this);
    outOfRange->addItems({QStringLiteral("Change octave"), QStringLiteral("Leave unchanged"),
                          QStringLiteral("Delete")});
    // The list order must follow OutOfRangeNotes, because transpose() casts the stored index
    // straight to that enum.
    bindList(outOfRange, optkey::TransposeOutOfRangeNotes);
    auto* label = new QLabel(QStringLiteral("Out of Range Notes:"), this);
    label->setBuddy(outOfRange);
    area_ = new AreaChooser(this);
    // The out-of-range row goes into the chooser's grid so its label lines up with "Area:" and
    // "Instruments:".
    area_->addRowAbove(label, outOfRange);
    layout->addWidget(area_);
    layout->addWidget(closeButton(this));
    // Checked now and again on every cursor move, so "Selection" appears and disappears with the
    // tracker's selection.
    const auto follow = [this] { area_->setSelectionPresent(tracker_.selection().present); };
    connect(&tracker, &TrackerView::cursorMoved, this, follow);
    follow();
}

void TransposeDialog::transpose(int amount) {
    // The mode is read from options when the button is clicked, not from the combo box.
    const auto mode = static_cast<OutOfRangeNotes>(options().get(optkey::TransposeOutOfRangeNotes));
    const AreaChoice choice = area_->choice();
    tracker_.runRange(
        [&](RangeContext& context) { tools::transpose(context, amount, mode, choice); });
}

// ------------------------------------------------------- Find & Replace

FindReplaceDialog::FindReplaceDialog(TrackerView& tracker, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Find & Replace"), mainWindow,
                     QStringLiteral("Find or Replace")),
      tracker_(tracker) {
    auto* layout = new QVBoxLayout(this);
    RangeClipboards& clipboards = tracker.app().clipboards();
    // Builds a group with a cell field, a Clear button and a Pick button. stored refers to a
    // member of the application's clipboards, so typing writes straight into it. Clear and Pick
    // set that member and then re-show both fields.
    const auto cellBox = [&](const QString& title, CellMaskEdit*& edit, MaskedCell& stored) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        edit = new CellMaskEdit(box);
        edit->setAccessibleName(title);
        connect(edit, &CellMaskEdit::cellEdited, this,
                [&stored](const MaskedCell& cell) { stored = cell; });
        row->addWidget(edit, 1);
        row->addWidget(button(QStringLiteral("Clear"), box, [this, &stored] {
            stored = MaskedCell{};
            showCells();
        }));
        row->addWidget(button(QStringLiteral("Pick"), box, [this, &stored] {
            stored = cursorCell(tracker_);
            showCells();
        }));
        layout->addWidget(box);
    };
    cellBox(QStringLiteral("Source"), source_, clipboards.findSource);
    // "&&" shows a single ampersand, because a lone "&" marks a mnemonic in Qt button text.
    layout->addWidget(button(QStringLiteral("Swap Source && Dest"), this, [this] {
        RangeClipboards& c = tracker_.app().clipboards();
        std::swap(c.findSource, c.findDestination);
        showCells();
    }));
    cellBox(QStringLiteral("Destination"), destination_, clipboards.findDestination);
    area_ = new AreaChooser(this);
    layout->addWidget(area_);
    auto* actions = new QHBoxLayout;
    actions->addWidget(button(QStringLiteral("Replace"), this, [this] { replace(); }));
    actions->addWidget(button(QStringLiteral("Find Next"), this, [this] { find(true); }));
    actions->addWidget(button(QStringLiteral("Find Prev"), this, [this] { find(false); }));
    layout->addLayout(actions);
    layout->addWidget(closeButton(this));
    const auto follow = [this] { area_->setSelectionPresent(tracker_.selection().present); };
    connect(&tracker, &TrackerView::cursorMoved, this, follow);
    follow();
    showCells();
}

void FindReplaceDialog::showCells() {
    const RangeClipboards& clipboards = tracker_.app().clipboards();
    source_->setCell(clipboards.findSource);
    destination_->setCell(clipboards.findDestination);
}

// The cells are read from the clipboards when the button is clicked, so a field's text counts only
// after editingFinished has stored it.
void FindReplaceDialog::replace() {
    const RangeClipboards& clipboards = tracker_.app().clipboards();
    const AreaChoice choice = area_->choice();
    tracker_.runRange([&](RangeContext& context) {
        tools::replaceAll(context, clipboards.findSource, clipboards.findDestination, choice);
    });
}

void FindReplaceDialog::find(bool forward) {
    // Only the source cell is searched for; forward is true for Find Next and false for Find Prev.
    const MaskedCell source = tracker_.app().clipboards().findSource;
    tracker_.runRange([&](RangeContext& context) { tools::find(context, source, forward); });
}

// ------------------------------------------------------- Generate Slide

GenerateSlideDialog::GenerateSlideDialog(TrackerView& tracker, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Generate Slide"), mainWindow,
                     QStringLiteral("Generate Slides")),
      tracker_(tracker) {
    auto* layout = new QVBoxLayout(this);
    auto* startBox = new QGroupBox(QStringLiteral("Start"), this);
    start_ = new CommandSelector(startBox);
    (new QVBoxLayout(startBox))->addWidget(start_);
    auto* endBox = new QGroupBox(QStringLiteral("End"), this);
    end_ = new CommandSelector(endBox);
    (new QVBoxLayout(endBox))->addWidget(end_);
    layout->addWidget(startBox);
    layout->addWidget(endBox);
    // A slide runs between two values of one command.
    connect(start_, &CommandSelector::rowChosen, this, [this](int row) {
        if (end_->choice().row != row) end_->setChoice({row, 0, 0});
    });
    layout->addWidget(button(QStringLiteral("Generate Slide"), this, [this] { generate(); }));
    layout->addWidget(closeButton(this));
}

void GenerateSlideDialog::generate() {
    const SelectorChoice start = start_->choice();
    const SelectorChoice end = end_->choice();
    tracker_.runRange([&](RangeContext& context) { tools::generateSlides(context, start, end); });
}

// ---------------------------------------------------------- Volume Echo

VolumeEchoDialog::VolumeEchoDialog(TrackerView& tracker, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Volume Echo"), mainWindow, QStringLiteral("Volume Echo")),
      tracker_(tracker) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    // Adds one spin box bound to an option key, with its label, on the given grid row.
    const auto spin = [&](int row, const QString& text, std::uint32_t key) {
        auto* value = new QSpinBox(this);
        bindSpin(value, key);
        auto* label = new QLabel(text, this);
        label->setBuddy(value);
        form->addWidget(label, row, 0);
        form->addWidget(value, row, 1);
    };
    spin(0, QStringLiteral("Distance (lines):"), optkey::VolumeEchoDistance);
    spin(1, QStringLiteral("Minimum Volume:"), optkey::VolumeEchoMinimumVolume);
    layout->addLayout(form);
    layout->addWidget(button(QStringLiteral("Generate Echo"), this, [this] {
        // The values are read from options at click time; bindSpin keeps those options in step
        // with the spin boxes.
        const int distance = options().get(optkey::VolumeEchoDistance);
        const int minimum = options().get(optkey::VolumeEchoMinimumVolume);
        tracker_.runRange(
            [&](RangeContext& context) { tools::volumeEcho(context, distance, minimum); });
    }));
    layout->addWidget(closeButton(this));
}

// ------------------------------------------------------- Insert Command

InsertCommandDialog::InsertCommandDialog(TrackerView& tracker, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Insert Command into Song"), mainWindow,
                     QStringLiteral("Insert Command")),
      tracker_(tracker) {
    auto* layout = new QVBoxLayout(this);
    selector_ = new CommandSelector(this);
    layout->addWidget(selector_);
    layout->addWidget(button(QStringLiteral("Insert Command"), this, [this] { insert(); }));
    layout->addWidget(closeButton(this));
    // The selector starts at the command under the tracker's cursor, or at row 0 when that command
    // is not one of the selector's.
    pickFromCursor();
}

void InsertCommandDialog::pickFromCursor() {
    selector_->setFromCell(cursorCell(tracker_).command);
}

void InsertCommandDialog::insert() {
    const CommandCell cell = selector_->cell();
    tracker_.runRange([&](RangeContext& context) {
        range::insertCommand(context, cell.command, cell.argument());
    });
}

// ---------------------------------------------------- Programmable Keys

ProgrammableKeysDialog::ProgrammableKeysDialog(TrackerView& tracker, QWidget* mainWindow)
    : SettingsDialog(QStringLiteral("Programmable Keys"), mainWindow,
                     QStringLiteral("Programmable Keys")),
      tracker_(tracker) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    key_ = new QComboBox(this);
    // The entries are Shift+F1 up to Shift+F followed by kKeys, so combo index i is key i, counted
    // from 0.
    for (int i = 1; i <= ProgrammableKeys::kKeys; ++i)
        key_->addItem(QStringLiteral("Shift+F%1").arg(i));
    auto* keyLabel = new QLabel(QStringLiteral("Key:"), this);
    keyLabel->setBuddy(key_);
    form->addWidget(keyLabel, 0, 0);
    form->addWidget(key_, 0, 1);
    cell_ = new CellMaskEdit(this);
    cell_->setAccessibleName(QStringLiteral("Cell"));
    auto* cellLabel = new QLabel(QStringLiteral("Cell:"), this);
    cellLabel->setBuddy(cell_);
    form->addWidget(cellLabel, 1, 0);
    form->addWidget(cell_, 1, 1);
    range_ = new QLabel(this);
    form->addWidget(range_, 2, 1);
    form->setColumnStretch(1, 1);
    layout->addLayout(form);
    connect(key_, &QComboBox::activated, this, guarded([this](int index) {
                // The chosen key becomes the shown key in the shared programmableKeys(), and the
                // dialog is refreshed from it.
                programmableKeys().setShown(index);
                showKey();
            }));
    connect(cell_, &CellMaskEdit::cellEdited, this, [this](const MaskedCell& cell) {
        ProgrammableKey& key = programmableKeys().key(programmableKeys().shown());
        key.cell = cell;
        // A typed cell replaces the shown key's cell and drops any stored range, so the key then
        // writes the cell.
        key.range.reset();
        showKey();
    });

    auto* picks = new QGridLayout;
    picks->addWidget(button(QStringLiteral("Clear"), this,
                            [this] {
                                programmableKeys().clear(programmableKeys().shown());
                                showKey();
                            }),
                     0, 0);
    picks->addWidget(button(QStringLiteral("Pick Note"), this,
                            [this] {
                                const RangeContext context = tracker_.rangeContext();
                                // With no block, nothing is stored, but the dialog is still
                                // refreshed.
                                if (const Block* block = context.block())
                                    programmableKeys().storeFromCursor(programmableKeys().shown(),
                                                                       *block, context.line,
                                                                       context.track, context.page);
                                showKey();
                            }),
                     0, 1);
    picks->addWidget(button(QStringLiteral("Pick Selection"), this,
                            [this] {
                                const RangeContext context = tracker_.rangeContext();
                                const Block* block = context.block();
                                // Both a block and a present selection are needed; otherwise the
                                // click does nothing.
                                if (block == nullptr || !tracker_.selection().present) return;
                                programmableKeys().storeSelection(programmableKeys().shown(),
                                                                  *block, tracker_.selection(),
                                                                  context.page);
                                showKey();
                            }),
                     1, 0);
    picks->addWidget(button(QStringLiteral("Pick Clipboard"), this,
                            [this] {
                                const auto& clipboard = tracker_.app().clipboards().selection;
                                // An empty selection clipboard leaves the key as it is.
                                if (!clipboard) return;
                                programmableKeys().storeRange(programmableKeys().shown(),
                                                              *clipboard);
                                showKey();
                            }),
                     1, 1);
    picks->addWidget(button(QStringLiteral("Load Keys..."), this, [this] { load(); }), 2, 0);
    picks->addWidget(button(QStringLiteral("Save Keys..."), this, [this] { save(); }), 2, 1);
    layout->addLayout(picks);
    layout->addWidget(closeButton(this));
    showKey();
}

void ProgrammableKeysDialog::showKey() {
    const ProgrammableKeys& keys = programmableKeys();
    const ProgrammableKey& key = keys.key(keys.shown());
    key_->setCurrentIndex(keys.shown());
    cell_->setCell(key.cell);
    cell_->setEnabled(true);
    // With a stored range the label gives its size, for example "Pastes 4 lines × 2 tracks (1
    // pages)"; without one it says the cell is written.
    range_->setText(key.range ? QStringLiteral("Pastes %1 lines \u00d7 %2 tracks (%3 pages)")
                                    .arg(key.range->lines())
                                    .arg(key.range->tracks())
                                    .arg(key.range->pages())
                              : QStringLiteral("Writes the cell's unmasked parts"));
}

void ProgrammableKeysDialog::load() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Load Programmable Keys"), {}, kConfigFilter);
    // A cancelled dialog returns an empty path, and nothing is read.
    if (path.isEmpty()) return;
    programmableKeys().read(path.toStdString());
    showKey();
}

void ProgrammableKeysDialog::save() {
    // The save dialog proposes the default file name of ProgrammableKeys.
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Programmable Keys"),
        QString::fromLatin1(ProgrammableKeys::kDefaultFileName.data(),
                            static_cast<qsizetype>(ProgrammableKeys::kDefaultFileName.size())),
        kConfigFilter);
    if (path.isEmpty()) return;
    programmableKeys().write(path.toStdString());
}

} // namespace sx::ui
