// The four list windows: "Playing Sequence", "Section Sequence", "Block
// List" and "Songs In Current Module". Moves of the song position are no
// edits (nothing to undo, the module stays unmodified); everything else
// goes through the edit layer.

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/block_edits.h"
#include "edit/compound_edit.h"
#include "edit/sequence_edit.h"
#include "edit/slot_edits.h"
#include "edit/song_list_edit.h"
#include "edit/song_structure.h"
#include "edit/value_edit.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/song/list_window.h"
#include "ui/song/sequence_command_dialog.h"
#include "ui/song/song_windows.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// The number of lines of each block made by Insert or Append in the Block List window.
constexpr int kNewBlockLines = 64;

// A window of the current song.
class SongListWindowBase : public ListWindow {
public:
    using ListWindow::ListWindow;

protected:
    // These read through module() on every call, so they follow a change of the current song.
    [[nodiscard]] const Song& song() const { return module().currentSong(); }
    [[nodiscard]] std::size_t songIndex() const { return module().currentSongIndex(); }
    // The position is changed in place through a const song, since moves of it bypass the edit
    // layer.
    [[nodiscard]] SongPosition& position() const { return song().position(); }
    // After a move of the song position: the other windows follow, and so
    // does the player when asked to.
    void moved(bool tellPlayer) {
        // The row choices of the playing sequence and section windows pass true; edits that keep
        // the position on the same entry pass false.
        if (tellPlayer) app().player().resyncPosition();
        // Tells every window that shows Position changes, so their markers follow.
        notifyChange(ModelChange::Position);
    }
    void sequenceEdit(std::string name, const std::function<void(SequenceSet&)>& change) {
        // The change runs inside an edit named name on the current song's sequences, handed to
        // perform.
        perform(makeSequenceEdit(std::move(name), module(), songIndex(), change));
    }
    [[nodiscard]] bool askToClear() const {
        const Message question{std::string(kClearSequenceQuestion), std::string(kMessageTitle),
                               MessageIcon::Question, MessageButtons::OkCancel};
        // Only OK goes on; Cancel or closing the box leaves the sequence as it is.
        return showMessage(question) == MessageResult::Ok;
    }
};

// ---------------------------------------------------------------- playing sequence

class PlayingSequenceWindow final : public SongListWindowBase {
public:
    // The controls are in three groups: the current sequence (its number, Insert New, Append New,
    // Delete and name), the entries (Insert, Append, Delete, Clear Seq, Pos and Blk), and command
    // entries.
    PlayingSequenceWindow(SonorixApp& app, QWidget* mainWindow)
        : SongListWindowBase(QStringLiteral("Playing Sequence"), app, mainWindow) {
        // typedIndex maps the typed number to an index within the sequence count and flags when it
        // had to clamp.
        current_ = spin(0, kUpDownMaximum, [this](int typed) { chooseSequence(typed); });
        current_->setObjectName(QStringLiteral("currentSequence"));
        auto* sequences = new QGroupBox(QStringLiteral("Current Sequence"), this);
        auto* sequenceLayout = new QVBoxLayout(sequences);
        sequenceLayout->addWidget(current_);
        sequenceLayout->addWidget(buttonRow(
            {button(QStringLiteral("Insert New"), [this] { newSequence(false); }),
             button(QStringLiteral("Append New"), [this] { newSequence(true); }),
             deleteSequence_ = button(QStringLiteral("Delete"), [this] { deleteSequence(); })}));
        // The field holds no more than the model allows for a sequence name.
        name_ = textField(static_cast<int>(PlayingSequence::kMaxNameLength),
                          [this](const QString& text) { rename(text); });
        name_->setObjectName(QStringLiteral("name"));
        sequenceLayout->addWidget(labelled(QStringLiteral("Name:"), name_));
        controls()->addWidget(sequences);

        controls()->addWidget(buttonRow(
            {button(QStringLiteral("Insert"), [this] { addEntry(false); }),
             button(QStringLiteral("Append"), [this] { addEntry(true); }),
             deleteEntry_ = button(QStringLiteral("Delete"), [this] { deleteEntry(); })}));
        auto* clear = button(QStringLiteral("Clear Seq"), [this] { clearSequence(); });
        clear->setObjectName(QStringLiteral("clearSeq"));
        controls()->addWidget(clear);
        pos_ = spin(0, kUpDownMaximum, [this](int typed) {
            // Pos chooses the typed entry as a click would, so the song position and the player
            // move there.
            chooseRow(static_cast<int>(typedIndex(typed, entries().size()).index));
        });
        pos_->setObjectName(QStringLiteral("pos"));
        blk_ = spin(0, kUpDownMaximum, [this](int typed) { setBlock(typed); });
        blk_->setObjectName(QStringLiteral("blk"));
        controls()->addWidget(
            form({{QStringLiteral("Pos:"), pos_}, {QStringLiteral("Blk:"), blk_}}));
        controls()->addWidget(gotoButtons());

        auto* commands = new QGroupBox(QStringLiteral("Command:"), this);
        auto* commandLayout = new QVBoxLayout(commands);
        commandLayout->addWidget(buttonRow(
            {button(QStringLiteral("Insert..."), [this] { command(Where::Insert); }),
             button(QStringLiteral("Append..."), [this] { command(Where::Append); }),
             edit_ = button(QStringLiteral("Edit..."), [this] { command(Where::Edit); })}));
        controls()->addWidget(commands);
        controls()->addStretch(1);
        controls()->addWidget(closeButton());
    }

protected:
    // Change kinds that return false here are not shown by this window.
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        switch (change.what) {
        case ModelChange::Sequences:
        case ModelChange::BlockList:
        case ModelChange::Block:
        case ModelChange::Position:
        case ModelChange::SongList:
            return true;
        default:
            return false;
        }
    }
    [[nodiscard]] int rowCount() const override { return static_cast<int>(entries().size()); }
    [[nodiscard]] std::string rowText(int row) const override {
        return sequenceEntryRow(song(), sequence(), static_cast<std::size_t>(row));
    }
    // The marker is on the entry the song position is at, within the shown sequence.
    [[nodiscard]] int markedRow() const override { return static_cast<int>(position().position()); }
    // Returning the sequence index makes a move to another sequence rebuild every row in
    // refreshFor instead of just moving the marker.
    [[nodiscard]] std::size_t shownList() const override { return sequenceIndex(); }
    void rowChosen(int row) override {
        const SequenceEntry* entry = sequence().get(static_cast<std::size_t>(row));
        // A row with no entry chooses nothing.
        if (entry == nullptr) return;
        // The entry's block, line 0; a command entry has no block of its own.
        const std::int64_t block = entry->kind == SequenceKind::Block ? entry->value : -1;
        // Going by the calls in this file, the arguments are section, sequence, entry, block and
        // line. Here the section and the sequence stay, the entry becomes row, the block becomes
        // the entry's block and the line becomes 0.
        position().setSeveral(-1, -1, row, block, 0);
        position().clamp();
        // true: the player is resynced, so playing jumps to the chosen entry.
        moved(true);
        // Rebuilds the rows and the controls for the new position.
        refresh();
    }
    void refreshControls() override {
        const std::size_t count = song().playingSequenceCount();
        // The suffix shows the count; the second of five sequences reads 2/5.
        current_->setSuffix(QStringLiteral("/%1").arg(count));
        showValue(current_, static_cast<int>(sequenceIndex()) + 1);
        showText(name_, fromModelText(sequence().name()));
        // Delete is off with one sequence, and the entry Delete with one entry; deleteEntry also
        // refuses then.
        deleteSequence_->setEnabled(count > 1);
        deleteEntry_->setEnabled(entries().size() > 1);
        const SequenceEntry* entry = selected();
        // With nothing picked selectedRow is -1, which shows as 0.
        showValue(pos_, selectedRow() + 1);
        const bool block = entry != nullptr && entry->kind == SequenceKind::Block;
        blk_->setEnabled(block);
        // Blk counts from 1, or shows 0 for a command entry or no entry.
        showValue(blk_, block ? static_cast<int>(entry->value) + 1 : 0);
        edit_->setEnabled(entry != nullptr);
    }

private:
    enum class Where { Insert, Append, Edit };

    [[nodiscard]] std::size_t sequenceIndex() const {
        // A position whose sequence is past the end uses the last one. Example: sequence 7 with 3
        // sequences gives 2.
        return std::min<std::size_t>(position().sequence(), song().playingSequenceCount() - 1);
    }
    [[nodiscard]] const PlayingSequence& sequence() const {
        return *song().playingSequence(sequenceIndex());
    }
    [[nodiscard]] const std::vector<SequenceEntry>& entries() const { return sequence().entries(); }
    [[nodiscard]] const SequenceEntry* selected() const {
        // With nothing picked, the first entry counts as the selected one.
        return sequence().get(static_cast<std::size_t>(std::max(selectedRow(), 0)));
    }
    [[nodiscard]] std::size_t selectedPosition() const {
        return static_cast<std::size_t>(std::max(selectedRow(), 0));
    }
    // Changes the entries of the shown sequence.
    void entryEdit(std::string name,
                   const std::function<void(std::vector<SequenceEntry>&)>& change) {
        const std::size_t index = sequenceIndex();
        // The index is read before the edit runs, and the lambda hands change the shown sequence's
        // entries inside the edit.
        sequenceEdit(std::move(name),
                     [&](SequenceSet& set) { change(set.sequences.get(index)->entries()); });
    }

    void chooseSequence(int typed) {
        // Beyond the last sequence: the last one.
        const TypedIndex chosen = typedIndex(typed, song().playingSequenceCount());
        // Moves to entry 0 of the typed sequence; block and line stay.
        position().setSeveral(-1, chosen.index, 0, -1, -1);
        position().clamp();
        // Only the position changes; the player is not resynced.
        moved(false);
        selectRow(0);
    }
    void newSequence(bool append) {
        // Insert puts the new sequence before the shown one and Append after the last; either way
        // the position moves to it next.
        const std::size_t at = append ? song().playingSequenceCount() : sequenceIndex();
        sequenceEdit(append ? "Append Sequence" : "Insert Sequence",
                     [at](SequenceSet& set) { insertPlayingSequence(set, at); });
        position().setSeveral(-1, static_cast<std::int64_t>(at), 0, -1, -1);
        position().clamp();
        moved(false);
        selectRow(0);
    }
    void deleteSequence() {
        const std::size_t at = sequenceIndex();
        // The position is left as it is; sequenceIndex() maps a sequence past the new end to the
        // last one.
        sequenceEdit("Delete Sequence", [at](SequenceSet& set) { deletePlayingSequence(set, at); });
        moved(false);
    }
    void rename(const QString& text) {
        const std::string name = text.toStdString();
        const std::size_t index = sequenceIndex();
        sequenceEdit("Rename Sequence",
                     [&](SequenceSet& set) { set.sequences.get(index)->setName(name); });
    }
    void addEntry(bool append) {
        // Insert goes before the selected entry (before entry 0 with nothing picked), Append after
        // the last.
        const std::size_t at = append ? entries().size() : selectedPosition();
        // The new entry plays the block the song position is at.
        const SequenceEntry entry = SequenceEntry::block(position().block());
        entryEdit(append ? "Append Entry" : "Insert Entry", [&](std::vector<SequenceEntry>& list) {
            // min keeps the insert point within the list.
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())),
                        entry);
        });
        afterInsert(at);
    }
    void afterInsert(std::size_t at) {
        // The song position keeps pointing at the entry it was at.
        position().setPosition(indexAfterInsert(position().position(), at));
        moved(false);
        // The new entry becomes the selected row without being chosen.
        selectRow(static_cast<int>(at));
    }
    void deleteEntry() {
        const std::size_t at = selectedPosition();
        // The last entry is never deleted; its Delete button is disabled as well.
        if (entries().size() <= 1) return;
        entryEdit("Delete Entry", [at](std::vector<SequenceEntry>& list) {
            if (at < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        });
        // The position is adjusted for the removed entry and clamped before the other windows are
        // told.
        position().setPosition(indexAfterDelete(position().position(), at));
        position().clamp();
        moved(false);
        // The selection stays at the same index, or at the new last entry. Example: deleting entry
        // 5 of 6 selects 4.
        selectRow(static_cast<int>(std::min(at, entries().size() - 1)));
    }
    void clearSequence() {
        // One entry: cleared without a question.
        if (entries().size() > 1 && !askToClear()) return;
        entryEdit("Clear Sequence", [](std::vector<SequenceEntry>& list) {
            // A cleared sequence keeps one entry, block 0, so it never ends up empty.
            list.assign(1, SequenceEntry::block(0));
        });
        // Entry 0 is the only one left, so the position goes there.
        position().setPosition(0);
        moved(false);
        selectRow(0);
    }
    void setBlock(int typed) {
        const SequenceEntry* entry = selected();
        // Command entries have no block to set; Blk is disabled for them as well.
        if (entry == nullptr || entry->kind != SequenceKind::Block) return;
        const TypedIndex block = typedIndex(typed, song().blockCount());
        const std::size_t at = selectedPosition();
        entryEdit("Set Block", [&](std::vector<SequenceEntry>& list) {
            // at is the row where selected() found the entry, so it is within the list.
            list[at] = SequenceEntry::block(block.index);
        });
        // The status line tells the user when typedIndex had to clamp the typed number.
        if (block.clamped) showStatus(kFinalBlockMessage);
    }
    void command(Where where) {
        const SequenceEntry* entry = selected();
        // Edit needs an entry; Insert and Append work with none selected.
        if (where == Where::Edit && entry == nullptr) return;
        SequenceCommandDialog dialog(this);
        // For Edit the dialog starts from the entry being changed.
        if (where == Where::Edit) dialog.setEntry(*entry);
        if (dialog.exec() != QDialog::Accepted) return;
        // "No command" is a block entry: the entry's own block when it was
        // one, else the current block.
        const std::uint32_t block = where == Where::Edit && entry->kind == SequenceKind::Block
                                        ? entry->value
                                        : position().block();
        const SequenceEntry made = dialog.entry(block);
        // Edit and Insert work at the selected row (row 0 with none), Append at the end.
        const std::size_t at = where == Where::Append ? entries().size() : selectedPosition();
        if (where == Where::Edit) {
            // Edit replaces the entry in place, so the song position needs no change and
            // afterInsert is skipped.
            entryEdit("Edit Command", [&](std::vector<SequenceEntry>& list) { list[at] = made; });
            return;
        }
        entryEdit(where == Where::Append ? "Append Command" : "Insert Command",
                  [&](std::vector<SequenceEntry>& list) {
                      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), made);
                  });
        // Adjusts the position for the new entry, tells the other windows, and selects the new
        // entry.
        afterInsert(at);
    }

    QSpinBox* current_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* deleteSequence_ = nullptr;
    QPushButton* deleteEntry_ = nullptr;
    QSpinBox* pos_ = nullptr;
    QSpinBox* blk_ = nullptr;
    QPushButton* edit_ = nullptr;
};

// ---------------------------------------------------------------- section sequence

class SectionSequenceWindow final : public SongListWindowBase {
public:
    // One column: the entry buttons, Clear Seq, Pos and Seq for the selected section, the Goto
    // buttons and Close.
    SectionSequenceWindow(SonorixApp& app, QWidget* mainWindow)
        : SongListWindowBase(QStringLiteral("Section Sequence"), app, mainWindow) {
        controls()->addWidget(
            buttonRow({button(QStringLiteral("Insert"), [this] { addEntry(false); }),
                       button(QStringLiteral("Append"), [this] { addEntry(true); }),
                       delete_ = button(QStringLiteral("Delete"), [this] { deleteEntry(); })}));
        auto* clear = button(QStringLiteral("Clear Seq"), [this] { clearSections(); });
        clear->setObjectName(QStringLiteral("clearSeq"));
        controls()->addWidget(clear);
        pos_ = spin(0, kUpDownMaximum, [this](int typed) {
            // Pos chooses the typed section, which restarts playing at its sequence.
            chooseRow(static_cast<int>(typedIndex(typed, song().sections().size()).index));
        });
        pos_->setObjectName(QStringLiteral("pos"));
        seq_ = spin(0, kUpDownMaximum, [this](int typed) { setSequence(typed); });
        seq_->setObjectName(QStringLiteral("seq"));
        controls()->addWidget(
            form({{QStringLiteral("Pos:"), pos_}, {QStringLiteral("Seq:"), seq_}}));
        controls()->addWidget(gotoButtons());
        controls()->addStretch(1);
        controls()->addWidget(closeButton());
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::Sections || change.what == ModelChange::Sequences ||
               change.what == ModelChange::Position || change.what == ModelChange::SongList;
    }
    [[nodiscard]] int rowCount() const override {
        return static_cast<int>(song().sections().size());
    }
    [[nodiscard]] std::string rowText(int row) const override {
        return sectionRow(song(), static_cast<std::size_t>(row));
    }
    // The marker is on the section the song position is in.
    [[nodiscard]] int markedRow() const override { return static_cast<int>(position().section()); }
    void rowChosen(int row) override {
        // The section's playing sequence from its start.
        position().setSeveral(row, -1, 0, -1, 0);
        position().resync();
        // true: the player follows to the start of the section.
        moved(true);
        refresh();
    }
    void refreshControls() override {
        // Delete is off with one section; deleteEntry also refuses then.
        delete_->setEnabled(song().sections().size() > 1);
        showValue(pos_, selectedRow() + 1);
        const auto& sections = song().sections();
        const auto row = static_cast<std::size_t>(std::max(selectedRow(), 0));
        // Seq shows the section's sequence counted from 1, or 0 when the row has no section.
        showValue(seq_, row < sections.size() ? static_cast<int>(sections[row]) + 1 : 0);
    }

private:
    [[nodiscard]] std::size_t selectedIndex() const {
        return static_cast<std::size_t>(std::max(selectedRow(), 0));
    }
    void addEntry(bool append) {
        // Insert goes before the selected section, Append after the last.
        const std::size_t at = append ? song().sections().size() : selectedIndex();
        // The new section plays the sequence the song position is at.
        const std::uint32_t sequence = position().sequence();
        sequenceEdit(append ? "Append Section" : "Insert Section", [&](SequenceSet& set) {
            set.sections.insert(set.sections.begin() + static_cast<std::ptrdiff_t>(at), sequence);
        });
        // The same rule as afterInsert in the playing sequence window, applied to the section
        // index.
        position().setSection(indexAfterInsert(position().section(), at));
        moved(false);
        selectRow(static_cast<int>(at));
    }
    void deleteEntry() {
        const std::size_t at = selectedIndex();
        // A song keeps at least one section here.
        if (song().sections().size() <= 1) return;
        sequenceEdit("Delete Section", [at](SequenceSet& set) {
            set.sections.erase(set.sections.begin() + static_cast<std::ptrdiff_t>(at));
        });
        position().setSection(indexAfterDelete(position().section(), at));
        position().clamp();
        moved(false);
        // Example: deleting section 3 of 4 leaves 3 sections and selects section 2.
        selectRow(static_cast<int>(std::min(at, song().sections().size() - 1)));
    }
    void clearSections() {
        if (song().sections().size() > 1 && !askToClear()) return;
        // sx:: is needed here: inside the class, the name clearSections alone finds the member
        // function, which hides the free one.
        sequenceEdit("Clear Sections", [](SequenceSet& set) { sx::clearSections(set.sections); });
        // The position goes to section 0 whatever the cleared list holds.
        position().setSection(0);
        moved(false);
        selectRow(0);
    }
    void setSequence(int typed) {
        const std::size_t at = selectedIndex();
        // Without a section at the selected row there is nothing to set.
        if (at >= song().sections().size()) return;
        const TypedIndex sequence = typedIndex(typed, song().playingSequenceCount());
        // sequence.index counts from 0, as the sections list stores it.
        sequenceEdit("Set Section", [&](SequenceSet& set) { set.sections[at] = sequence.index; });
        if (sequence.clamped) showStatus(kLastSequenceMessage);
    }

    QPushButton* delete_ = nullptr;
    QSpinBox* pos_ = nullptr;
    QSpinBox* seq_ = nullptr;
};

// ---------------------------------------------------------------- block list

class BlockListWindow final : public SongListWindowBase {
public:
    // One column: the block buttons, the name, Ins to Seq and App to Seq, the Goto buttons and
    // Close.
    BlockListWindow(SonorixApp& app, QWidget* mainWindow)
        : SongListWindowBase(QStringLiteral("Block List"), app, mainWindow) {
        controls()->addWidget(
            buttonRow({button(QStringLiteral("Insert"), [this] { addBlock(false); }),
                       button(QStringLiteral("Append"), [this] { addBlock(true); }),
                       button(QStringLiteral("Delete"), [this] { deleteBlock(); })}));
        // The field holds at most 256 characters.
        name_ = textField(256, [this](const QString& text) { rename(text); });
        name_->setObjectName(QStringLiteral("name"));
        controls()->addWidget(labelled(QStringLiteral("Name:"), name_));
        controls()->addWidget(
            buttonRow({button(QStringLiteral("Ins to Seq"), [this] { intoSequence(false); }),
                       button(QStringLiteral("App to Seq"), [this] { intoSequence(true); })}));
        controls()->addWidget(gotoButtons());
        controls()->addStretch(1);
        controls()->addWidget(closeButton());
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::BlockList || change.what == ModelChange::Block ||
               change.what == ModelChange::Position || change.what == ModelChange::SongList;
    }
    [[nodiscard]] int rowCount() const override { return static_cast<int>(song().blockCount()); }
    [[nodiscard]] std::string rowText(int row) const override {
        return blockRow(song(), static_cast<std::size_t>(row));
    }
    // The marker is on the block the song position is at.
    [[nodiscard]] int markedRow() const override { return static_cast<int>(position().block()); }
    void rowChosen(int row) override {
        // Only the block and the line change; section, sequence and entry stay.
        position().setBlockAndLine(static_cast<std::uint32_t>(row), 0);
        // A block choice does not resync the player.
        moved(false);
        refresh();
    }
    void refreshControls() override {
        // Delete stays enabled with one block: the song says why it cannot.
        const Block* block = song().block(selectedIndex());
        showText(name_, block != nullptr ? fromModelText(block->name()) : QString());
    }

private:
    [[nodiscard]] std::size_t selectedIndex() const {
        return static_cast<std::size_t>(std::max(selectedRow(), 0));
    }
    void addBlock(bool append) {
        // Insert goes before the selected block, Append after the last.
        const std::size_t at = append ? song().blockCount() : selectedIndex();
        // New blocks get kNewBlockLines lines and the song's number of channels.
        auto block = std::make_unique<Block>(kNewBlockLines, static_cast<int>(song().channels()));
        perform(BlockListEdit::insert(append ? "Append Block" : "Insert Block", module(),
                                      songIndex(), at, std::move(block)));
        // The new block is selected without being chosen, so the song position does not move.
        selectRow(static_cast<int>(at));
    }
    void deleteBlock() {
        const std::size_t at = selectedIndex();
        // The last block: the song's own message on the status line.
        perform(BlockListEdit::remove("Delete Block", module(), songIndex(), at));
        // Example: deleting block 7 of 8 selects block 6. When the song keeps its last block, row
        // 0 stays selected.
        selectRow(static_cast<int>(std::min(at, song().blockCount() - 1)));
    }
    void rename(const QString& text) {
        const std::string name = text.toStdString();
        // Renames the selected block, or block 0 when nothing is picked.
        perform(makeBlockEdit("Rename Block", module(), songIndex(), selectedIndex(),
                              [&](Block& block) { block.setName(name); }));
    }
    void intoSequence(bool append) {
        // The target is the sequence and entry of the song position, not the selection in the
        // Playing Sequence window.
        const std::size_t sequence = position().sequence();
        const std::size_t at = position().position();
        const SequenceEntry entry =
            SequenceEntry::block(static_cast<std::uint32_t>(selectedIndex()));
        sequenceEdit(append ? "Append to Sequence" : "Insert into Sequence", [&](SequenceSet& set) {
            PlayingSequence* target = set.sequences.get(sequence);
            // A position that names no sequence leaves the edit without a change.
            if (target == nullptr) return;
            auto& list = target->entries();
            list.insert(append
                            ? list.end()
                            : list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())),
                        entry);
        });
        // Only an insert can shift the entry the position is at; an append adds after every entry.
        if (!append) {
            position().setPosition(indexAfterInsert(position().position(), at));
            moved(false);
        }
    }

    QLineEdit* name_ = nullptr;
};

// ---------------------------------------------------------------- song list

class SongListWindow final : public ListWindow {
public:
    // Passes "Song List" as positionName, unlike the other three windows.
    SongListWindow(SonorixApp& app, QWidget* mainWindow)
        : ListWindow(QStringLiteral("Songs In Current Module"), app, mainWindow,
                     QStringLiteral("Song List")) {
        controls()->addWidget(
            buttonRow({button(QStringLiteral("Insert New"), [this] { addSong(false); }),
                       button(QStringLiteral("Append New"), [this] { addSong(true); })}));
        delete_ = button(QStringLiteral("Delete"), [this] { deleteSong(); });
        delete_->setObjectName(QStringLiteral("delete"));
        controls()->addWidget(delete_);
        name_ = textField(256, [this](const QString& text) { rename(text); });
        name_->setObjectName(QStringLiteral("name"));
        controls()->addWidget(labelled(QStringLiteral("Name:"), name_));
        controls()->addStretch(1);
        controls()->addWidget(closeButton());
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        // Only changes to the song list and to song names concern this window, not the contents of
        // the current song.
        return change.what == ModelChange::SongList || change.what == ModelChange::SongName;
    }
    [[nodiscard]] int rowCount() const override { return static_cast<int>(module().songCount()); }
    [[nodiscard]] std::string rowText(int row) const override {
        return songRow(module(), static_cast<std::size_t>(row));
    }
    [[nodiscard]] int markedRow() const override {
        // The marker is on the module's current song.
        return static_cast<int>(module().currentSongIndex());
    }
    void rowChosen(int row) override {
        // Choosing the current song again does nothing; another row switches the current song
        // through liveModule(), without an edit.
        if (static_cast<std::size_t>(row) != module().currentSongIndex())
            liveModule().setCurrentSong(static_cast<std::size_t>(row));
        refresh();
    }
    void refreshControls() override {
        // Delete is off with one song; deleteSong also refuses then.
        delete_->setEnabled(module().songCount() > 1);
        const Song* song = module().song(selectedIndex());
        showText(name_, song != nullptr ? fromModelText(song->name()) : QString());
    }

private:
    [[nodiscard]] std::size_t selectedIndex() const {
        return static_cast<std::size_t>(std::max(selectedRow(), 0));
    }
    void addSong(bool append) {
        const std::size_t at = append ? module().songCount() : selectedIndex();
        // The new song is default-built, then selected but not made current.
        perform(SongListEdit::insert(append ? "Append Song" : "Insert Song", at,
                                     std::make_unique<Song>()));
        selectRow(static_cast<int>(at));
    }
    void deleteSong() {
        const std::size_t at = selectedIndex();
        if (module().songCount() <= 1) return;
        // The instruments only the deleted song played go too, when the
        // user agrees; all of it is one step to undo.
        auto edit = std::make_unique<CompoundEdit>("Delete Song");
        // The removal is the first step of the compound edit, and clearing the instruments the
        // second.
        edit->add(SongListEdit::remove("Delete Song", module(), at));
        // unusedSlots looks at song at while it still exists, since perform has not run the
        // removal yet.
        const std::vector<int> unused = unusedSlots(module(), at);
        // The question comes only when some instruments would go.
        if (!unused.empty() && askYesNo("Discard unused instruments?"))
            edit->add(makeClearSlotsEdit("Discard Unused Instruments", module(), unused));
        perform(std::move(edit));
        // Example: deleting song 2 of 3 selects song 1.
        selectRow(static_cast<int>(std::min(at, module().songCount() - 1)));
    }
    void rename(const QString& text) {
        const std::size_t index = selectedIndex();
        const Song* song = module().song(index);
        if (song == nullptr) return;
        // The setter looks the song up by index each time it runs and does nothing when no song is
        // there; the old and the new name are passed with it.
        perform(makeValueEdit<std::string>(
            "Rename Song",
            [index](Module& m, const std::string& name) {
                if (Song* target = m.song(index)) target->setName(name);
            },
            song->name(), text.toStdString()));
    }

    QPushButton* delete_ = nullptr;
    QLineEdit* name_ = nullptr;
};

} // namespace

// The window classes sit in an unnamed namespace, so other files can make them only through these
// factories and see them only as ModelDialog.
ModelDialog* makePlayingSequenceWindow(SonorixApp& app, QWidget* mainWindow) {
    return new PlayingSequenceWindow(app, mainWindow);
}
ModelDialog* makeSectionSequenceWindow(SonorixApp& app, QWidget* mainWindow) {
    return new SectionSequenceWindow(app, mainWindow);
}
ModelDialog* makeBlockListWindow(SonorixApp& app, QWidget* mainWindow) {
    return new BlockListWindow(app, mainWindow);
}
ModelDialog* makeSongListWindow(SonorixApp& app, QWidget* mainWindow) {
    return new SongListWindow(app, mainWindow);
}

} // namespace sx::ui
