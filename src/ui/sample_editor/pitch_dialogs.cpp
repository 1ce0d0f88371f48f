// The dialogs that write the sample again at other pitches: Change Pitch
// and Create Chord.
#include "ui/sample_editor/sample_dialog_parts.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/mixer.h"
#include "audio/pitch_table.h"
#include "model/module.h"
#include "sample_editing/chord_shape.h"
#include "ui/application.h"
#include "ui/guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace sx::ui {

namespace {

// ---- Pitch change -------------------------------------------------------------------------

class PitchChangeDialog final : public SampleEditorDialog {
public:
    // Both pitches live in options. Presets and hand edits write them, and the Change Pitch button
    // reads them together with cancelFinetune_, which only the Cancel Finetune preset sets.
    explicit PitchChangeDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Change Pitch"), SampleDialogKind::PitchChange, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        // Builds one row: a hertz spin box and a label naming the nearest note, both bound to the
        // given option key.
        const auto frequencyRow = [this, form](const QString& label, std::uint32_t key) {
            auto* row = new QHBoxLayout;
            auto* hertz = spinFor(this);
            auto* nearest = new QLabel(this);
            // The label's minimum width fits a wide note name plus a space, so the row keeps its
            // layout as the named note changes.
            nearest->setMinimumWidth(
                nearest->fontMetrics().horizontalAdvance(QStringLiteral("C#-3 ")));
            // A value entered in the spin box drops the Cancel Finetune flag, so after a hand edit
            // the run is a plain pitch change. The value then goes to the option with true as the
            // third argument.
            bindFrequency(hertz, nearest, key, [this, key](std::int32_t value) {
                cancelFinetune_ = false; // typed by hand
                options().set(key, value, true);
            });
            row->addWidget(hertz, 1);
            row->addWidget(nearest);
            form->addRow(label, row);
        };
        frequencyRow(QStringLiteral("Source Pitch:"),
                     optkey::SampleEditorChangePitchSourceFrequency);
        frequencyRow(QStringLiteral("Dest. Pitch:"),
                     optkey::SampleEditorChangePitchDestinationFrequency);
        layout->addLayout(form);
        auto* presets = new QGridLayout;
        // Capturing by reference holds only because every call happens inside this constructor,
        // while presets is alive.
        const auto preset = [&](const QString& text, int row, int column, double ratio,
                                bool cancel = false) {
            auto* button = new QPushButton(text, this);
            // The button is not auto-default, so pressing Enter in a field does not fire a preset.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this,
                    guarded([this, ratio, cancel] { setPitches(ratio, cancel); }));
            presets->addWidget(button, row, column);
        };
        preset(QStringLiteral("Octave Up"), 0, 0, 2.0);
        preset(QStringLiteral("Octave Down"), 0, 1, 0.5);
        // The ratios are 2^(±1/12). From 8000 Hz, Halfstep Up gives lround(8475.7) = 8476 Hz and
        // Halfstep Down gives lround(7551.0) = 7551 Hz.
        preset(QStringLiteral("Halfstep Up"), 1, 0, std::pow(2.0, 1.0 / 12));
        preset(QStringLiteral("Halfstep Down"), 1, 1, std::pow(2.0, -1.0 / 12));
        // The ratio 1.0 is unused: with cancel true, setPitches replaces the destination with the
        // finetune-based rate.
        preset(QStringLiteral("Cancel Finetune"), 2, 0, 1.0, true);
        auto* presetBox = new QGroupBox(QStringLiteral("Presets"), this);
        presetBox->setLayout(presets);
        layout->addWidget(presetBox);
        layout->addWidget(note(QStringLiteral("The whole sample is written again: from the "
                                              "source pitch to the destination pitch it gets "
                                              "shorter (higher) or longer (lower)."),
                               this));
        // Both pitches are passed to the prepared task as unsigned values with the current flag.
        // The flag is then cleared, so a second click without a preset is a plain pitch change.
        addFoot(layout, {commandButton(QStringLiteral("Change Pitch"), [this] {
                    const Options& o = options();
                    window().runTask(samples().prepareChangePitch(
                        static_cast<std::uint32_t>(
                            o.get(optkey::SampleEditorChangePitchSourceFrequency)),
                        static_cast<std::uint32_t>(
                            o.get(optkey::SampleEditorChangePitchDestinationFrequency)),
                        cancelFinetune_));
                    cancelFinetune_ = false;
                })});
    }

protected:
    // The starting rate is capped at 65535, the same top the presets allow: a 96000 Hz instrument
    // starts both pitches at 65535.
    void showEvent(QShowEvent* event) override {
        // Pitches never set start from the instrument's own rate.
        const std::int32_t rate =
            static_cast<std::int32_t>(std::min<std::uint32_t>(currentRate(window()), 65535));
        for (const std::uint32_t key : {optkey::SampleEditorChangePitchSourceFrequency,
                                        optkey::SampleEditorChangePitchDestinationFrequency})
            if (options().get(key) == 0) options().set(key, rate);
        SampleEditorDialog::showEvent(event);
    }

private:
    // The presets: from the instrument's rate to `ratio` times it, or (to
    // cancel the finetune) to the rate its finetune plays at.
    void setPitches(double ratio, bool cancel) {
        // The current instrument is looked up afresh on each click, so a preset follows whichever
        // instrument is chosen at that moment.
        const Module& module = window().app().module();
        const Instrument& record = module.instrument(module.currentInstrument());
        const std::uint32_t rate = record.effectiveRate();
        // With ratio 2.0 and a rate of 8000 Hz, the destination is 16000 Hz.
        double destination = rate * ratio;
        if (cancel) {
            constexpr int kReferenceNote = 24;
            // Scales the rate by how far the finetune moves one fixed note: noteRate at the
            // instrument's finetune over noteRate at finetune 0. If that note plays 2% higher with
            // the finetune, 8000 Hz becomes 8160 Hz.
            destination = rate *
                          static_cast<double>(Mixer::noteRate(kReferenceNote, record.finetune())) /
                          Mixer::noteRate(kReferenceNote, 0);
        }
        // The source is always the instrument's own rate, capped at 65535 like the destination.
        options().set(optkey::SampleEditorChangePitchSourceFrequency,
                      static_cast<std::int32_t>(std::min<std::uint32_t>(rate, 65535)));
        // The destination is rounded, then held to 1..65535. Octave Up from 40000 Hz would give
        // 80000 and is stored as 65535, and a rate of 0 gives 1.
        options().set(
            optkey::SampleEditorChangePitchDestinationFrequency,
            static_cast<std::int32_t>(std::clamp<double>(std::lround(destination), 1, 65535)));
        // The flag is set last, after both options are written. Only the Cancel Finetune preset
        // leaves it true.
        cancelFinetune_ = cancel;
    }
    // True from the Cancel Finetune preset until a hand edit or the next Change Pitch run clears
    // it; prepareChangePitch receives it.
    bool cancelFinetune_ = false;
};

// ---- Chord ------------------------------------------------------------------------------------

class ChordDialog final : public SampleEditorDialog {
public:
    // Notes 1-4 and the shape choices are all option keys. "Set Notes 2-4" fills notes 2-4 from
    // the root and shape, and Create Chord reads every note and flag from the options.
    explicit ChordDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Create Chord"), SampleDialogKind::Chord, owner) {
        auto* layout = new QHBoxLayout;
        auto* outer = new QVBoxLayout(this);
        outer->addLayout(layout);
        auto* notesBox = new QGroupBox(QStringLiteral("Notes"), this);
        auto* notes = new QFormLayout(notesBox);
        // keys and labels are parallel arrays: entry i of each describes the same note row.
        const std::uint32_t keys[] = {
            optkey::SampleEditorChordsNote1, optkey::SampleEditorChordsNote2,
            optkey::SampleEditorChordsNote3, optkey::SampleEditorChordsNote4};
        const QString labels[] = {QStringLiteral("Root (the sample's pitch):"),
                                  QStringLiteral("Note 2:"), QStringLiteral("Note 3:"),
                                  QStringLiteral("Note 4:")};
        for (int i = 0; i < 4; ++i) {
            auto* chooser = new QComboBox(this);
            chooser->setObjectName(QStringLiteral("note%1").arg(i + 1));
            bindNote(chooser, keys[i]);
            notes->addRow(labels[i], chooser);
        }
        layout->addWidget(notesBox);

        auto* shapeBox = new QGroupBox(QStringLiteral("Build on the Root"), this);
        auto* shape = new QFormLayout(shapeBox);
        // Items are added before bindList, so the stored choice has an entry to select when the
        // list is bound.
        const auto list = [&](const QString& label, std::uint32_t key, const QStringList& items) {
            auto* chooser = new QComboBox(this);
            chooser->addItems(items);
            bindList(chooser, key);
            shape->addRow(label, chooser);
        };
        // Keeps the table's order, so the combo's row i names table entry i.
        const auto names = [](std::span<const ChordInterval> intervals) {
            QStringList items;
            for (const ChordInterval& interval : intervals)
                items << fromStd(interval.name);
            return items;
        };
        list(QStringLiteral("Third:"), optkey::SampleEditorChordsThird, names(chordThirds()));
        list(QStringLiteral("Fifth:"), optkey::SampleEditorChordsBasic, names(chordFifths()));
        list(QStringLiteral("Added Note:"), optkey::SampleEditorChordsFourth,
             names(chordAddedNotes()));
        QStringList inversions;
        // Inversions come as plain names rather than intervals, so they are gathered without
        // names().
        for (const std::string_view name : chordInversions())
            inversions << fromStd(name);
        list(QStringLiteral("Inversion:"), optkey::SampleEditorChordsInversion, inversions);
        auto* build = new QPushButton(QStringLiteral("Set Notes 2-4"), this);
        build->setAutoDefault(false);
        // Runs buildNotes() through guarded(), which overwrites notes 2-4.
        connect(build, &QPushButton::clicked, this, guarded([this] { buildNotes(); }));
        shape->addRow(build);
        layout->addWidget(shapeBox);

        auto* erase = new QCheckBox(QStringLiteral("Erase Trailing Notes"), this);
        bindCheck(erase, optkey::SampleEditorChordsEraseTrailingNotes);
        auto* full = new QCheckBox(QStringLiteral("Full Volume"), this);
        bindCheck(full, optkey::SampleEditorChordsFullVolume);
        auto* flags = new QHBoxLayout;
        flags->addWidget(erase);
        flags->addWidget(full);
        flags->addStretch();
        outer->addLayout(flags);
        addFoot(outer, {commandButton(QStringLiteral("Create Chord"), [this] {
                    const Options& o = options();
                    ChordRequest request;
                    request.root = o.get(optkey::SampleEditorChordsNote1);
                    request.notes = {o.get(optkey::SampleEditorChordsNote2),
                                     o.get(optkey::SampleEditorChordsNote3),
                                     o.get(optkey::SampleEditorChordsNote4)};
                    request.eraseTrailingNotes =
                        o.get(optkey::SampleEditorChordsEraseTrailingNotes) != 0;
                    request.fullVolume = o.get(optkey::SampleEditorChordsFullVolume) != 0;
                    // Notes 2-4 pass through unchecked. Only a root of 0 stops the run, with a
                    // status message instead of a task.
                    if (request.root == 0) {
                        showStatus("Choose the root note: the note the sample plays at.");
                        return;
                    }
                    window().runTask(samples().prepareCreateChord(request));
                })});
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Without a root yet: the note nearest the instrument's own pitch.
        if (options().get(optkey::SampleEditorChordsNote1) == 0) {
            // nearestNote's result is shifted up by one because a stored root of 0 means none,
            // then held to 1..kLastChordNote. A result of 47 would store 48.
            const int root = std::clamp(nearestNote(currentRate(window())) + 1, 1, kLastChordNote);
            options().set(optkey::SampleEditorChordsNote1, root);
        }
        SampleEditorDialog::showEvent(event);
    }

private:
    // Builds the shape from the four list indices and writes chordNotes' three results into notes
    // 2-4, replacing any notes picked by hand. The root is only read.
    void buildNotes() {
        const Options& o = options();
        const ChordShape shape{
            o.get(optkey::SampleEditorChordsThird), o.get(optkey::SampleEditorChordsBasic),
            o.get(optkey::SampleEditorChordsFourth), o.get(optkey::SampleEditorChordsInversion)};
        const std::array<int, 3> notes = chordNotes(o.get(optkey::SampleEditorChordsNote1), shape);
        options().set(optkey::SampleEditorChordsNote2, notes[0]);
        options().set(optkey::SampleEditorChordsNote3, notes[1]);
        options().set(optkey::SampleEditorChordsNote4, notes[2]);
    }
};

} // namespace

SampleEditorDialog* makePitchChangeDialog(SampleEditorWindow& window) {
    return new PitchChangeDialog(window);
}

SampleEditorDialog* makeChordDialog(SampleEditorWindow& window) {
    return new ChordDialog(window);
}

} // namespace sx::ui
