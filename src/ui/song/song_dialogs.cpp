// The song and block dialogs: "Block Properties", "Song Properties", "Song
// Tempo", "Controller Commands" and "Module Annotation". Every change is an
// edit of the module (one undo step; a value dragged through with the
// arrows is one step).

#include "app/options/option_keys.h"
#include "edit/block_edits.h"
#include "edit/value_edit.h"
#include "model/block.h"
#include "model/engine_hooks.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/song/model_dialog.h"
#include "ui/song/song_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>

namespace sx::ui {

namespace {

// A dialog about the current song.
class SongDialog : public ModelDialog {
public:
    using ModelDialog::ModelDialog;

protected:
    // Both read the module's current song, so they follow the song selection at the moment of each
    // call.
    [[nodiscard]] const Song& song() const { return module().currentSong(); }
    [[nodiscard]] std::size_t songIndex() const { return module().currentSongIndex(); }

    // One value of the current song through its setter. `scope` Own for
    // setters that call into the engine (mix settings, GM mode).
    template <typename T>
    void setSongValue(std::string name, T before, T after, std::function<void(Song&, const T&)> set,
                      std::string mergeKey = {}, EditLockScope scope = EditLockScope::Audio) {
        // The edit captures the index, not a Song reference, so it applies to the same song even
        // after the current song changes; if that index no longer names a song, the setter is
        // skipped.
        const std::size_t index = songIndex();
        perform(makeValueEdit<T>(
            std::move(name),
            [index, set = std::move(set)](Module& m, const T& value) {
                if (Song* target = m.song(index)) set(*target, value);
            },
            std::move(before), std::move(after),
            mergeKey.empty() ? std::string{} : mergeKey + std::to_string(index), scope));
    }
};

// ---------------------------------------------------------------- block properties

class BlockPropertiesDialog final : public SongDialog {
public:
    BlockPropertiesDialog(SonorixApp& app, QWidget* mainWindow)
        : SongDialog(QStringLiteral("Block Properties"), app, mainWindow) {
        auto* layout = new QVBoxLayout(this);
        which_ = new QLabel(this);
        layout->addWidget(which_);
        auto* form = new QFormLayout;
        // The text is converted with toStdString, which yields UTF-8, the encoding fromModelText
        // reads back in refresh.
        name_ = textField(256, [this](const QString& text) {
            const std::string name = text.toStdString();
            change("Rename Block", [&](Block& block) { block.setName(name); });
        });
        // Sized to about thirty average characters so a typical name shows without scrolling.
        name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 30);
        // Each size spin changes one dimension by a block resize; lines and tracks pass 0 for the
        // other dimension.
        lines_ = spin(1, Block::kMaxLines, [this](int lines) {
            change("Block Lines", [lines](Block& block) { block.resize(lines, 0); });
        });
        tracks_ = spin(1, Block::kMaxTracks, [this](int tracks) {
            change("Block Tracks", [tracks](Block& block) { block.resize(0, tracks); });
        });
        pages_ = spin(1, Block::kMaxPages, [this](int pages) {
            change("Command Pages", [pages](Block& block) {
                if (pages != block.pages()) block.setPages(pages);
            });
        });
        form->addRow(QStringLiteral("Name:"), name_);
        form->addRow(QStringLiteral("Lines:"), lines_);
        form->addRow(QStringLiteral("Tracks:"), tracks_);
        form->addRow(QStringLiteral("Command Pages:"), pages_);
        layout->addLayout(form);
        layout->addWidget(closeButton());
    }

    // The label counts from 1 and pads to three digits: index 4 of 12 blocks reads "Block
    // 005/012".
    void refresh() override {
        const Block* block = current();
        char text[64];
        std::snprintf(text, sizeof text, "Block %03lu/%03lu",
                      static_cast<unsigned long>(blockIndex()) + 1,
                      static_cast<unsigned long>(song().blockCount()));
        which_->setText(QString::fromLatin1(text));
        // With no block, only the label is updated and the controls keep their previous values.
        if (block == nullptr) return;
        showText(name_, fromModelText(block->name()));
        showValue(lines_, block->lines());
        showValue(tracks_, block->tracks());
        showValue(pages_, block->pages());
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        // Position and block-list changes count because the shown block follows the song's current
        // position.
        return change.what == ModelChange::Block || change.what == ModelChange::BlockList ||
               change.what == ModelChange::Position || change.what == ModelChange::SongList;
    }

private:
    [[nodiscard]] std::size_t blockIndex() const {
        // Clamps the position's block to the last block: a position on index 9 in a song of 5
        // blocks shows index 4.
        return std::min<std::size_t>(song().position().block(), song().blockCount() - 1);
    }
    [[nodiscard]] const Block* current() const { return song().block(blockIndex()); }
    void change(std::string name, const std::function<void(Block&)>& change) {
        // Song and block indices are read at commit time, so the edit targets the block that was
        // shown when the value was committed.
        perform(makeBlockEdit(std::move(name), module(), songIndex(), blockIndex(), change));
    }

    QLabel* which_ = nullptr;
    QLineEdit* name_ = nullptr;
    QSpinBox* lines_ = nullptr;
    QSpinBox* tracks_ = nullptr;
    QSpinBox* pages_ = nullptr;
};

// ---------------------------------------------------------------- song properties

class SongPropertiesDialog final : public SongDialog {
public:
    SongPropertiesDialog(SonorixApp& app, QWidget* mainWindow)
        : SongDialog(QStringLiteral("Song Properties"), app, mainWindow) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        name_ = textField(256, [this](const QString& text) {
            // The song's current name is the before value that undo restores.
            setSongValue<std::string>("Rename Song", song().name(), text.toStdString(),
                                      [](Song& s, const std::string& v) { s.setName(v); });
        });
        name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 30);
        form->addRow(QStringLiteral("Name:"), name_);
        // Range 1 to 800 percent; the shared "volumeAdjust" key lets arrow steps merge into one
        // undo step.
        volumeAdjust_ = spin(1, 800, [this](int percent) {
            // The player recomputes its channel volumes: not under the lock.
            setSongValue<int>(
                "Volume Adjust", song().volumeAdjust(), percent,
                [](Song& s, const int& v) { s.setVolumeAdjust(v); }, "volumeAdjust",
                EditLockScope::Own);
        });
        volumeAdjust_->setSuffix(QStringLiteral(" %"));
        form->addRow(QStringLiteral("Volume Adjust:"), volumeAdjust_);
        // The master volume edit keeps the default audio-lock scope, unlike volume adjust.
        masterVolume_ = spin(1, 64, [this](int volume) {
            setSongValue<int>(
                "Master Volume", song().masterVolume(), volume,
                [](Song& s, const int& v) { s.setMasterVolume(v); }, "masterVolume");
        });
        form->addRow(QStringLiteral("Master Volume:"), masterVolume_);
        // Transpose accepts -128 to 127 semitones and merges arrow steps under "transpose".
        transpose_ = spin(-128, 127, [this](int semitones) {
            setSongValue<int>(
                "Play Transpose", song().playTranspose(), semitones,
                [](Song& s, const int& v) { s.setPlayTranspose(v); }, "transpose");
        });
        form->addRow(QStringLiteral("Global Play Transpose:"), transpose_);
        // The channel count is bounded by the song's track count and converted to int for the spin
        // box and back.
        channels_ = spin(1, Song::kTracks, [this](int channels) {
            setSongValue<int>(
                "Channels", static_cast<int>(song().channels()), channels,
                [](Song& s, const int& v) { s.setChannels(v); }, "channels");
        });
        form->addRow(QStringLiteral("Max. Num of Channels:"), channels_);
        layout->addLayout(form);

        // Each box is stored with its bit so refresh can reread every flag. All flags share one
        // undo name and no merge key, so each click is a separate undo step.
        const auto flag = [this, layout](const QString& text, std::uint8_t bit) {
            QCheckBox* box = check(text, [this, bit](bool on) {
                // GM mode and free panning reach the engine: not under the lock.
                setSongValue<bool>(
                    "Song Flags", song().flag(bit), on,
                    [bit](Song& s, const bool& v) { s.setFlag(bit, v); }, {}, EditLockScope::Own);
            });
            layout->addWidget(box);
            flags_.emplace_back(box, bit);
        };
        flag(QStringLiteral("Stereo"), songflag::Stereo);
        flag(QStringLiteral("Free Panning In Stereo Mode (volume halved)"), songflag::FreePanning);
        flag(QStringLiteral("No Slides On First Tick"), songflag::NoSlidesOnFirstTick);
        flag(QStringLiteral("Designed for GM/XG Compatibility"), songflag::GmCompatible);
        flag(QStringLiteral("Linear Pitch Slides (by semitones)"), songflag::LinearSlides);
        flag(QStringLiteral("Soft Clipping"), songflag::SoftClipping);
        layout->addWidget(closeButton());
    }

    void refresh() override {
        const Song& s = song();
        showText(name_, fromModelText(s.name()));
        showValue(volumeAdjust_, s.volumeAdjust());
        showValue(masterVolume_, s.masterVolume());
        showValue(transpose_, s.playTranspose());
        showValue(channels_, static_cast<int>(s.channels()));
        // Every recorded flag is read back by its own bit, so adding a flag needs only a further
        // call to flag.
        for (const auto& [box, bit] : flags_)
            showChecked(box, s.flag(bit));
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        // A song-list change counts because it can change which song is current.
        return change.what == ModelChange::SongSettings || change.what == ModelChange::SongName ||
               change.what == ModelChange::SongList;
    }

private:
    QLineEdit* name_ = nullptr;
    QSpinBox* volumeAdjust_ = nullptr;
    QSpinBox* masterVolume_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QSpinBox* channels_ = nullptr;
    std::vector<std::pair<QCheckBox*, std::uint8_t>> flags_;
};

// ---------------------------------------------------------------- song tempo

class SongTempoDialog final : public SongDialog {
public:
    SongTempoDialog(SonorixApp& app, QWidget* mainWindow)
        : SongDialog(QStringLiteral("Song Tempo"), app, mainWindow, QStringLiteral("Tempo")) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        // Range 1 to 240; arrow steps merge under "tempo".
        tempo_ = spin(1, 240, [this](int tempo) {
            setTiming<int>(
                "Tempo", song().tempo(), tempo, [](Song& s, const int& v) { s.setTempo(v); },
                "tempo");
        });
        tempo_->setObjectName(QStringLiteral("tempo"));
        form->addRow(QStringLiteral("Tempo:"), tempo_);
        auto* modes = new QWidget(this);
        auto* modeLayout = new QHBoxLayout(modes);
        modeLayout->setContentsMargins(0, 0, 0, 0);
        bpm_ = new QRadioButton(QStringLiteral("BPM"), modes);
        spd_ = new QRadioButton(QStringLiteral("SPD (Old)"), modes);
        modeLayout->addWidget(bpm_);
        modeLayout->addWidget(spd_);
        auto* group = new QButtonGroup(this);
        // Button ids carry the mode: 1 means BPM and 0 means SPD, so id == 1 gives the new bpmMode
        // value.
        group->addButton(bpm_, 1);
        group->addButton(spd_, 0);
        connect(group, &QButtonGroup::idClicked, this, [this](int id) {
            // The radio buttons are not made by a factory, so they are wired to act here by hand;
            // a refused mode change still re-checks the stored mode.
            act([&] {
                // No merge key, so each mode click is its own undo step.
                setTiming<bool>("Tempo Mode", song().bpmMode(), id == 1,
                                [](Song& s, const bool& v) { s.setBpmMode(v); });
            });
        });
        form->addRow(QStringLiteral("Mode:"), modes);
        ticks_ = spin(1, 32, [this](int ticks) {
            setTiming<int>(
                "Ticks per Line", song().ticksPerLine(), ticks,
                [](Song& s, const int& v) { s.setTicksPerLine(v); }, "ticks");
        });
        form->addRow(QStringLiteral("Ticks per Line:"), ticks_);
        linesPerBeat_ = spin(1, 32, [this](int lines) {
            setTiming<int>(
                "Lines per Beat", song().linesPerBeat(), lines,
                [](Song& s, const int& v) { s.setLinesPerBeat(v); }, "linesPerBeat");
        });
        form->addRow(QStringLiteral("Lines per Beat:"), linesPerBeat_);
        layout->addLayout(form);
        layout->addWidget(closeButton());
    }

    void refresh() override {
        const Song& s = song();
        showValue(tempo_, s.tempo());
        {
            // Both buttons are blocked because checking one unchecks the other in the exclusive
            // group, which would emit toggled on both.
            const QSignalBlocker quietBpm(bpm_);
            const QSignalBlocker quietSpd(spd_);
            bpm_->setChecked(s.bpmMode());
            spd_->setChecked(!s.bpmMode());
        }
        showValue(ticks_, s.ticksPerLine());
        showValue(linesPerBeat_, s.linesPerBeat());
        // Lines per beat is enabled only in BPM mode; in SPD mode it is shown but cannot be
        // edited.
        linesPerBeat_->setEnabled(s.bpmMode());
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        // The player's tempo commands change these while it plays.
        return change.what == ModelChange::SongSettings || change.what == ModelChange::SongList;
    }

private:
    // A timing value: a playing song follows at once (the edit runs under
    // the audio lock, where the player's tick length may be changed).
    template <typename T>
    void setTiming(std::string name, T before, T after, std::function<void(Song&, const T&)> set,
                   std::string mergeKey = {}) {
        // The player is looked up when the edit is built and captured by reference in the setter.
        Player& player = app().player();
        setSongValue<T>(
            std::move(name), before, after,
            [&player, set = std::move(set)](Song& s, const T& value) {
                set(s, value);
                // The player is told only when it holds this very Song object, compared by
                // address; changes to other songs need no tempo update.
                if (player.song() == &s) player.tempoChanged();
            },
            std::move(mergeKey));
    }

    QSpinBox* tempo_ = nullptr;
    QRadioButton* bpm_ = nullptr;
    QRadioButton* spd_ = nullptr;
    QSpinBox* ticks_ = nullptr;
    QSpinBox* linesPerBeat_ = nullptr;
};

// ---------------------------------------------------------------- controller commands

class ControllerCommandsDialog final : public SongDialog {
public:
    ControllerCommandsDialog(SonorixApp& app, QWidget* mainWindow)
        : SongDialog(QStringLiteral("Controller Commands"), app, mainWindow,
                     QStringLiteral("MIDI Controller Settings")) {
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral("Command"), this), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Controller"), this), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Kind"), this), 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("Part"), this), 0, 3);
        // One row of three controls per controller slot, with rows_ indexed by slot.
        for (int slot = 0; slot < Song::kControllerSlots; ++slot) {
            Row row;
            // The first column is a hex label two digits wide in upper case: slot 0 reads "31" and
            // slot 14 reads "3F".
            grid->addWidget(
                new QLabel(QStringLiteral("%1").arg(0x31 + slot, 2, 16).toUpper(), this), slot + 1,
                0);
            // The number spin runs from 0 to the slot type's kMaxNumber.
            row.number = spin(0, static_cast<int>(ControllerCommandSlot::kMaxNumber),
                              [this, slot](int number) {
                                  setSlot(slot, [number](ControllerCommandSlot& s) {
                                      s.setNumber(static_cast<std::uint32_t>(number));
                                  });
                              });
            // The item index is cast straight to ControllerKind, and refresh casts back the same
            // way, so the item order must follow the enum's values; the same holds for the part
            // list and ControllerPart.
            row.kind =
                choice({QStringLiteral("Standard"), QStringLiteral("RPN"), QStringLiteral("NRPN")},
                       [this, slot](int kind) {
                           setSlot(slot, [kind](ControllerCommandSlot& s) {
                               s.setKind(static_cast<ControllerKind>(kind));
                           });
                       });
            row.part =
                choice({QStringLiteral("MSB"), QStringLiteral("LSB"), QStringLiteral("14-bit")},
                       [this, slot](int part) {
                           setSlot(slot, [part](ControllerCommandSlot& s) {
                               s.setPart(static_cast<ControllerPart>(part));
                           });
                       });
            grid->addWidget(row.number, slot + 1, 1);
            grid->addWidget(row.kind, slot + 1, 2);
            grid->addWidget(row.part, slot + 1, 3);
            rows_.push_back(row);
        }
        layout->addLayout(grid);
        layout->addWidget(closeButton());
    }

    void refresh() override {
        for (int slot = 0; slot < Song::kControllerSlots; ++slot) {
            const ControllerCommandSlot& s = song().controllerSlot(slot);
            // rows_ was filled in slot order in the constructor, so slot indexes it directly.
            const Row& row = rows_[static_cast<std::size_t>(slot)];
            showValue(row.number, static_cast<int>(s.number()));
            showChoice(row.kind, static_cast<int>(s.kind()));
            showChoice(row.part, static_cast<int>(s.part()));
        }
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::SongSettings || change.what == ModelChange::SongList;
    }

private:
    struct Row {
        QSpinBox* number = nullptr;
        QComboBox* kind = nullptr;
        QComboBox* part = nullptr;
    };
    void setSlot(int slot, const std::function<void(ControllerCommandSlot&)>& change) {
        // The whole slot is copied, and one field is changed on the copy, so the edit stores full
        // before and after slots and undo restores all three fields together.
        const ControllerCommandSlot before = song().controllerSlot(slot);
        ControllerCommandSlot after = before;
        change(after);
        setSongValue<ControllerCommandSlot>(
            "Controller Command", before, after,
            [slot](Song& s, const ControllerCommandSlot& value) {
                // The merge key is per slot with the song index appended, so slot 3 in song 0
                // becomes "controller30" and arrow steps on one slot merge only with each other.
                s.controllerSlot(slot) = value;
                // Assigning the slot does not go through a Song setter, so the change is announced
                // here as SongSettings, the kind the song dialogs' shows accept.
                notifyChange(ModelChange::SongSettings);
            },
            "controller" + std::to_string(slot));
    }

    std::vector<Row> rows_;
};

// ---------------------------------------------------------------- annotation

class AnnotationDialog final : public ModelDialog {
public:
    // Derives from ModelDialog directly because the annotation belongs to the module, not to a
    // song.
    AnnotationDialog(SonorixApp& app, QWidget* mainWindow)
        : ModelDialog(QStringLiteral("Module Annotation"), app, mainWindow,
                      QStringLiteral("Annotation")) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Short Text:"), this));
        // The short text has no merge key, so each finished edit is a separate undo step.
        short_ = textField(256, [this](const QString& text) {
            setText("Annotation", module().annotationShort(), text.toStdString(),
                    [](Module& m, const std::string& v) { m.setAnnotationShort(v); }, {});
        });
        layout->addWidget(short_);
        layout->addWidget(new QLabel(QStringLiteral("Long Text:"), this));
        // The long text is not made by a factory: it commits on every textChanged through
        // guardedCall alone, with no refresh, so typing is not rewritten after each keystroke.
        long_ = new QPlainTextEdit(this);
        long_->setMinimumSize(long_->fontMetrics().averageCharWidth() * 50,
                              long_->fontMetrics().lineSpacing() * 12);
        // Typing is one step of undo until another edit comes between.
        connect(long_, &QPlainTextEdit::textChanged, this,
                [this] { guardedCall([this] { storeLongText(); }); });
        layout->addWidget(long_, 1);
        layout->addWidget(closeButton());
    }

    void refresh() override {
        // showText leaves the short field alone while the user is typing in it.
        showText(short_, fromModelText(module().annotationShort()));
        // The model keeps line breaks as CR LF.
        QString text = fromModelText(module().annotationLong());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // setPlainText resets the cursor and the editor's own undo history, so it runs only when
        // the stored text really differs. The echo of the user's own typing then leaves the editor
        // untouched, and the blocker keeps the rewrite from committing again.
        if (text != long_->toPlainText()) {
            const QSignalBlocker quiet(long_);
            long_->setPlainText(text);
        }
    }

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::Annotation;
    }

private:
    void storeLongText() {
        QString text = long_->toPlainText();
        // Turns the editor's line breaks back into CR LF: "a\nb" is stored as "a\r\nb", the
        // reverse of refresh.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        setText(
            "Annotation", module().annotationLong(), text.toStdString(),
            [](Module& m, const std::string& v) { m.setAnnotationLong(v); }, "annotationLong");
    }
    // Module-level text takes its merge key as given, with no song index appended.
    void setText(std::string name, const std::string& before, std::string after,
                 std::function<void(Module&, const std::string&)> set, std::string mergeKey) {
        perform(makeValueEdit<std::string>(std::move(name), std::move(set), before,
                                           std::move(after), std::move(mergeKey)));
    }

    QLineEdit* short_ = nullptr;
    QPlainTextEdit* long_ = nullptr;
};

} // namespace

// Each factory hides the concrete class; callers see only the ModelDialog interface.
ModelDialog* makeBlockPropertiesDialog(SonorixApp& app, QWidget* mainWindow) {
    return new BlockPropertiesDialog(app, mainWindow);
}
ModelDialog* makeSongPropertiesDialog(SonorixApp& app, QWidget* mainWindow) {
    return new SongPropertiesDialog(app, mainWindow);
}
ModelDialog* makeSongTempoDialog(SonorixApp& app, QWidget* mainWindow) {
    return new SongTempoDialog(app, mainWindow);
}
ModelDialog* makeControllerCommandsDialog(SonorixApp& app, QWidget* mainWindow) {
    return new ControllerCommandsDialog(app, mainWindow);
}
ModelDialog* makeAnnotationDialog(SonorixApp& app, QWidget* mainWindow) {
    return new AnnotationDialog(app, mainWindow);
}

} // namespace sx::ui
