/*
 * Builds and runs the synthsound editor, a modeless dialog over the main window that shows and
 * edits SynthEditor's state for one slot. Control actions go through run(), which calls the action
 * under guardedCall and then refresh(). refresh reads everything back from SynthEditor and the
 * module, sets the value controls with their signals blocked, and enables controls through the
 * lists needSound_, needLeft_ and needFocused_. While refreshing_ is set, control signals are not
 * turned into edits. Module changes lead to refresh, and changes to the two observed draw options
 * lead to showDrawOptions.
 */
#include "ui/synth_editor/synth_editor_window.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "shell/command_table.h"
#include "shell/instrument_info.h"
#include "synth_editing/synth_file.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/instruments/sample_loading.h"
#include "ui/main_window.h"
#include "ui/synth_editor/operation_dialogs.h"
#include "ui/synth_editor/program_list.h"
#include "ui/synth_editor/wave_canvas.h"
#include "ui/window_place.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sx::ui {

namespace {

const QString kTitle = QStringLiteral("Synthetic Sound Editor");
// The row name under which WindowPlace keeps this window's place.
constexpr std::string_view kPositionRow = "Synth Editor";
constexpr int kMaxSpeed = 255; // stored in a byte

QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString columnName(ProgramColumn column) {
    // Lower case, because it is used inside the refused-typing status sentence.
    return column == ProgramColumn::Volume ? QStringLiteral("volume") : QStringLiteral("waveform");
}

// Every spin box in the window is made here, so each one reports only finished values.
QSpinBox* spin(QWidget* parent, int minimum, int maximum, const QString& tip) {
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setKeyboardTracking(false); // taken when the user is done, not per digit
    box->setToolTip(tip);
    return box;
}

} // namespace

SynthEditorWindow::SynthEditorWindow(MainWindow& main, SynthEditor& synth)
    : QDialog(&main), main_(main), synth_(synth) {
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("SorxSynthEditor"));
    setModal(false);
    setSizeGripEnabled(true);
    // Load shows an open dialog; Save shows a save dialog with the synth file suffix and the
    // slot's instrument name proposed. Both start in the instrument default directory. An empty
    // string means cancelled, and the callers stop on it.
    chooseFile_ = [this](FileQuestion question) {
        const QString folder = QString::fromStdString(
            options().defaultDirectories().get(DefaultDirectories::Which::Instrument));
        const QString filter = fromStd(kSynthFileFilter) + QStringLiteral(";;All Files (*)");
        if (question == FileQuestion::Load)
            return QFileDialog::getOpenFileName(this, QStringLiteral("Load Instrument"), folder,
                                                filter);
        QFileDialog dialog(this, QStringLiteral("Save Instrument As"), folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(fromStd(kSynthFileExtension));
        const QString name =
            QString::fromStdString(main_.app().module().instrument(synth_.slot()).name());
        if (!name.isEmpty()) dialog.selectFile(name);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };
    // build comes first because WindowPlace, showDrawOptions (from followOptions) and refresh all
    // use the widgets it makes.
    build();
    place_ = new WindowPlace(*this, std::string(kPositionRow), &main_);
    followOptions();
    // Connected before the first refresh, so no model change after building is missed.
    connect(&main_.app(), &SonorixApp::moduleChanged, this, &SynthEditorWindow::moduleChanged);
    refresh();
}

SynthEditorWindow::~SynthEditorWindow() {
    // Each observer's lambda captures this, so all of them are removed before the window goes.
    for (const std::uint64_t id : optionObservers_)
        options().removeObserver(id);
}

// ------------------------------------------------------------------ building

QAbstractButton* SynthEditorWindow::button(const QString& text, const QString& tip,
                                           std::function<void()> action, bool compact) {
    QAbstractButton* made = nullptr;
    // Compact buttons are text-only tool buttons. The others are push buttons with autoDefault
    // off, so Enter in the dialog does not click them.
    if (compact) {
        auto* tool = new QToolButton(this);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        made = tool;
    } else {
        auto* push = new QPushButton(this);
        push->setAutoDefault(false);
        made = push;
    }
    made->setText(text);
    // The object name is the button text, unless the caller renames it afterwards (see the program
    // and range buttons).
    made->setObjectName(text);
    made->setToolTip(tip);
    // A click leaves the keyboard where it was (a pane, the program list).
    made->setFocusPolicy(Qt::TabFocus);
    connect(made, &QAbstractButton::clicked, this,
            [this, action = std::move(action)] { run(action); });
    return made;
}

void SynthEditorWindow::build() {
    // The waveform's controls on the left, the program list beside them
    // as high as they are.
    auto* layout = new QGridLayout(this);

    auto* head = new QHBoxLayout;
    instrument_ = new QLabel(this);
    QFont bold = instrument_->font();
    bold.setBold(true);
    instrument_->setFont(bold);
    head->addWidget(instrument_, 1);
    newSound_ = new QPushButton(QStringLiteral("New Synthsound..."), this);
    newSound_->setAutoDefault(false);
    newSound_->setFocusPolicy(Qt::TabFocus);
    newSound_->setToolTip(QStringLiteral(
        "Makes a new synth sound in this slot; a sample there can become a hybrid's sample"));
    connect(newSound_, &QPushButton::clicked, this,
            [this] { main_.commands().trigger(cmd::NewSynthSound); });
    head->addWidget(newSound_);
    layout->addLayout(head, 0, 0, 1, 2);

    layout->addWidget(buildWaveformRow(), 1, 0);
    layout->addWidget(buildPanes(), 2, 0);
    layout->addWidget(buildDrawing(), 3, 0);
    layout->addWidget(buildRange(), 4, 0);
    layout->addWidget(buildProgram(), 1, 1, 4, 1);
    layout->addWidget(buildFoot(), 5, 0, 1, 2);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
}

QWidget* SynthEditorWindow::buildWaveformRow() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QStringLiteral("Wave:"), row));
    // The 0..0 range is only a start; refresh sets it from the waveform count.
    wave_ = spin(row, 0, 0, QStringLiteral("The waveform shown in the left pane"));
    wave_->setObjectName(QStringLiteral("wave"));
    line->addWidget(wave_);
    waveCount_ = new QLabel(row);
    line->addWidget(waveCount_);
    line->addSpacing(12);
    line->addWidget(new QLabel(QStringLiteral("Length:"), row));
    length_ = spin(row, 2, kWaveformBytes,
                   QStringLiteral("Bytes the focused pane's waveform plays (2..128, even)"));
    length_->setObjectName(QStringLiteral("length"));
    // Steps of 2 keep an even length when stepping from an even value.
    length_->setSingleStep(2);
    line->addWidget(length_);
    line->addSpacing(12);
    // Puts a button in the row and, when a list is given, in that enabling list.
    const auto add = [&](QAbstractButton* made, std::vector<QWidget*>* need) {
        line->addWidget(made);
        if (need != nullptr) need->push_back(made);
    };
    add(button(QStringLiteral("New"), QStringLiteral("Adds a silent waveform at the end"),
               [this] { synth_.newWaveform(); }),
        &needSound_);
    add(button(QStringLiteral("New Here"),
               QStringLiteral("Inserts a silent waveform before the current one"),
               [this] { synth_.newWaveformHere(); }),
        &needLeft_);
    add(button(QStringLiteral("Del"), QStringLiteral("Deletes the current waveform"),
               [this] { synth_.deleteWaveform(); }),
        &needLeft_);
    add(button(QStringLiteral("Del Last"), QStringLiteral("Deletes the last waveform"),
               [this] { synth_.deleteLastWaveform(); }),
        &needSound_);
    line->addStretch(1);
    add(button(QStringLiteral("Morph Start"),
               QStringLiteral("Marks the current waveform as one end of a morph"),
               [this] { synth_.markMorphStart(); }),
        &needSound_);
    add(button(QStringLiteral("Morph"),
               QStringLiteral("Blends the waveforms between the morph start and the current one"),
               [this] { synth_.morph(); }),
        &needSound_);
    morphStart_ = new QLabel(row);
    line->addWidget(morphStart_);

    connect(wave_, &QSpinBox::valueChanged, this, [this](int value) {
        // refresh sets this box with signals blocked; the flag also covers anything raised while
        // refreshing. An index selectWaveform refuses gives a status message.
        if (refreshing_) return;
        run([&] {
            if (!synth_.selectWaveform(static_cast<std::size_t>(value)))
                showStatus("There is no such waveform.");
        });
    });
    connect(length_, &QSpinBox::valueChanged, this, [this](int value) {
        // Sets the length of the focused pane's waveform.
        if (!refreshing_) run([&] { synth_.setLength(value); });
    });
    return row;
}

QWidget* SynthEditorWindow::buildPanes() {
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    leftTitle_ = new QLabel(area);
    rightTitle_ = new QLabel(area);
    left_ = new WaveCanvas(area);
    right_ = new WaveCanvas(area);
    left_->setObjectName(QStringLiteral("leftPane"));
    right_->setObjectName(QStringLiteral("rightPane"));
    left_->setToolTip(QStringLiteral("The current waveform: draw on it with the mouse"));
    right_->setToolTip(QStringLiteral("The scratch waveform: a place to prepare and keep a wave"));
    grid->addWidget(leftTitle_, 0, 0, Qt::AlignHCenter);
    grid->addWidget(rightTitle_, 0, 2, Qt::AlignHCenter);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(right_, 1, 2);

    // Two buttons a row, so that the panes can shrink to their lowest
    // height on a small screen.
    auto* between = new QGridLayout;
    // Stretch above and below keeps the buttons centred between the panes.
    between->setRowStretch(0, 1);
    // Makes a button in the middle grid and, when needsLeft is set, disables it while the left
    // pane cannot be edited.
    const auto add = [&](const QString& text, const QString& tip, std::function<void()> action,
                         bool needsLeft, int row, int column, int span) {
        QAbstractButton* made = button(text, tip, std::move(action));
        between->addWidget(made, row, column, 1, span);
        if (needsLeft) needLeft_.push_back(made);
        return made;
    };
    add(
        QStringLiteral("< Copy"),
        QStringLiteral("Copies the scratch waveform into the current one"),
        [this] { synth_.copyToLeft(); }, true, 1, 0, 1);
    add(
        QStringLiteral("Copy >"), QStringLiteral("Copies the current waveform to the scratch pane"),
        [this] { synth_.copyToRight(); }, true, 1, 1, 1);
    add(
        QStringLiteral("< Exchange >"), QStringLiteral("Swaps the two waveforms"),
        [this] { synth_.exchange(); }, true, 2, 0, 2);
    add(
        QStringLiteral("< Mix"),
        QStringLiteral("Averages the scratch waveform into the current one"),
        [this] { synth_.mixIntoLeft(); }, true, 3, 0, 1);
    add(
        QStringLiteral("< Add"), QStringLiteral("Adds the scratch waveform to the current one"),
        [this] { synth_.addIntoLeft(); }, true, 3, 1, 1);
    // Edit > Undo: the editor's changes are steps of the module's history.
    undo_ = add(
        QStringLiteral("Undo"), QString(), [this] { main_.commands().trigger(cmd::Undo); }, false,
        4, 0, 2);
    between->setRowStretch(5, 1);
    grid->addLayout(between, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    for (WaveCanvas* shown : {left_, right_}) {
        const sx::WavePane side = shown == left_ ? WavePane::Left : WavePane::Right;
        // A press only moves the focus, so there is nothing to guard and refresh is called
        // directly.
        connect(shown, &WaveCanvas::pressed, this, [this, side] {
            synth_.setFocus(side);
            refresh();
        });
        connect(shown, &WaveCanvas::pixelDrawn, this, [this](int byte, int value, bool first) {
            run([&] {
                // The first pixel of a drag reads the Mix option and begins a stroke. Later pixels
                // of the same drag only draw.
                if (first) {
                    synth_.setMix(options().get(optkey::SynthEditorMix) != 0);
                    synth_.beginStroke();
                }
                synth_.drawPixel(byte, value);
            });
        });
        connect(shown, &WaveCanvas::lineDrawn, this, [this](int x0, int v0, int x1, int v1) {
            run([&] {
                // A line reads the Mix option each time, since it is drawn in one call.
                synth_.setMix(options().get(optkey::SynthEditorMix) != 0);
                synth_.drawLine(x0, v0, x1, v1);
            });
        });
        connect(shown, &WaveCanvas::rangeSelected, this, [this, side](int anchor, int byte) {
            run([&] {
                // The two ends of the drag are put in order, so a right-to-left drag still gives
                // start <= end.
                synth_.setSelection(side, {std::min(anchor, byte), std::max(anchor, byte)});
            });
        });
    }
    return area;
}

QWidget* SynthEditorWindow::buildProgram() {
    auto* group = new QGroupBox(QStringLiteral("Synth Program"), this);
    auto* column = new QVBoxLayout(group);
    program_ = new ProgramList(group);
    program_->setObjectName(QStringLiteral("program"));
    column->addWidget(program_, 1);
    programHelp_ = new QLabel(group);
    programHelp_->setWordWrap(true);
    // Fixed to the list's own width, so long help text wraps instead of widening the program
    // column. Two lines of minimum height stop the layout from jumping between one-line and
    // two-line texts.
    programHelp_->setFixedWidth(program_->sizeHint().width());
    programHelp_->setMinimumHeight(programHelp_->fontMetrics().lineSpacing() * 2);
    programHelp_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(programHelp_);

    auto* buttons = new QHBoxLayout;
    // These read the caret when a button is clicked, not when it is built.
    const auto caretColumn = [this] { return program_->caret().column(); };
    const auto caretRow = [this] { return program_->caret().row(); };
    for (QAbstractButton* made :
         {button(
              QStringLiteral("Ins"), QStringLiteral("Inserts a row at the caret (Ins, Enter)"),
              [=, this] { synth_.insertProgramRow(caretColumn(), caretRow()); }, true),
          button(
              QStringLiteral("Del"), QStringLiteral("Deletes the row at the caret (Delete)"),
              [=, this] { synth_.deleteProgramRow(caretColumn(), caretRow()); }, true),
          button(
              QStringLiteral("Transf"),
              QStringLiteral("Fills in the waveform numbers between this row's and the row "
                             "above's"),
              [=, this] { synth_.transferWaveforms(caretRow()); }, true)}) {
        // The prefix keeps this "Del" apart from the waveform row's "Del" button, which has the
        // same text.
        made->setObjectName(QStringLiteral("program ") + made->text());
        buttons->addWidget(made);
        needSound_.push_back(made);
    }
    column->addLayout(buttons);

    auto* speeds = new QGridLayout;
    volumeSpeed_ =
        spin(group, 0, kMaxSpeed, QStringLiteral("Ticks per step of the volume program"));
    waveformSpeed_ =
        spin(group, 0, kMaxSpeed, QStringLiteral("Ticks per step of the waveform program"));
    volumeSpeed_->setObjectName(QStringLiteral("volumeSpeed"));
    waveformSpeed_->setObjectName(QStringLiteral("waveformSpeed"));
    speeds->addWidget(new QLabel(QStringLiteral("Vol Speed:"), group), 0, 0);
    speeds->addWidget(volumeSpeed_, 0, 1);
    speeds->addWidget(new QLabel(QStringLiteral("WF Speed:"), group), 1, 0);
    speeds->addWidget(waveformSpeed_, 1, 1);
    column->addLayout(speeds);
    needSound_.push_back(volumeSpeed_);
    needSound_.push_back(waveformSpeed_);
    needSound_.push_back(program_);
    for (QSpinBox* box : {volumeSpeed_, waveformSpeed_})
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (refreshing_) return;
            run([this] {
                synth_.setSpeeds(static_cast<std::uint32_t>(volumeSpeed_->value()),
                                 static_cast<std::uint32_t>(waveformSpeed_->value()));
            });
        });

    connect(program_, &ProgramList::byteTyped, this,
            [this](ProgramColumn column, int row, std::uint8_t value, const QString& key) {
                // The merge key from the list goes on to the editor unchanged.
                run([&] { synth_.setProgramByte(column, row, value, key.toStdString()); });
            });
    connect(program_, &ProgramList::rowInserted, this, [this](ProgramColumn column, int row) {
        run([&] { synth_.insertProgramRow(column, row); });
    });
    connect(program_, &ProgramList::rowDeleted, this, [this](ProgramColumn column, int row) {
        run([&] { synth_.deleteProgramRow(column, row); });
    });
    connect(program_, &ProgramList::typingRefused, this,
            [](const QString& typed, ProgramColumn column) {
                showStatus(QStringLiteral("\"%1\" is no instruction of the %2 program.")
                               .arg(typed, columnName(column))
                               .toStdString());
            });
    connect(program_, &ProgramList::caretMoved, this, [this] { showProgramHelp(); });
    connect(program_, &ProgramList::escaped, this, [this] {
        (synth_.focus() == WavePane::Left ? left_ : right_)->setFocus(Qt::OtherFocusReason);
    });
    return group;
}

QWidget* SynthEditorWindow::buildDrawing() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);

    auto* draw = new QGroupBox(QStringLiteral("Draw"), row);
    auto* drawLine = new QHBoxLayout(draw);
    drawMode_ = new QButtonGroup(this);
    const struct {
        const char* text;
        const char* tip;
        DrawMode mode;
    } modes[] = {
        {"Pixel", "Drag to draw freehand", DrawMode::Pixel},
        {"Line", "Press at one end and release at the other", DrawMode::Line},
        {"Range", "Drag to select bytes for the range buttons", DrawMode::Range},
    };
    for (const auto& mode : modes) {
        auto* choice = new QRadioButton(QString::fromLatin1(mode.text), draw);
        choice->setObjectName(QStringLiteral("mode ") + choice->text());
        choice->setToolTip(QString::fromLatin1(mode.tip));
        choice->setFocusPolicy(Qt::TabFocus);
        // The button id is the DrawMode value. It is stored as the option and turned back into a
        // DrawMode by showDrawOptions.
        drawMode_->addButton(choice, static_cast<int>(mode.mode));
        drawLine->addWidget(choice);
    }
    mix_ = new QCheckBox(QStringLiteral("Mix"), draw);
    mix_->setObjectName(QStringLiteral("mix"));
    mix_->setToolTip(QStringLiteral("Drawn values are averaged with the values they replace"));
    mix_->setFocusPolicy(Qt::TabFocus);
    drawLine->addSpacing(8);
    drawLine->addWidget(mix_);
    connect(drawMode_, &QButtonGroup::idClicked, this, [this](int id) {
        // The option is written first, so showDrawOptions reads the new mode back and passes it to
        // both canvases.
        options().set(optkey::SynthEditorDrawMode, id);
        showDrawOptions();
    });
    connect(mix_, &QCheckBox::toggled, this,
            [](bool on) { options().set(optkey::SynthEditorMix, on ? 1 : 0); });
    line->addWidget(draw);

    auto* generate = new QGroupBox(QStringLiteral("Generate"), row);
    auto* generateLine = new QHBoxLayout(generate);
    const struct {
        const char* text;
        const char* tip;
        WaveShape shape;
    } shapes[] = {
        {"Sine", "One cycle of a sine", WaveShape::Sine},
        {"Triangle", "One cycle of a triangle", WaveShape::Triangle},
        {"Square", "One cycle of a square", WaveShape::Square},
        {"Saw Up", "A rising saw", WaveShape::SawUp},
        {"Saw Down", "A falling saw", WaveShape::SawDown},
        {"Noise", "Random values", WaveShape::Noise},
        {"Silence", "All played bytes 0", WaveShape::Clear},
    };
    for (const auto& shape : shapes) {
        const WaveShape which = shape.shape;
        QAbstractButton* made = button(
            QString::fromLatin1(shape.text),
            QString::fromLatin1(shape.tip) + QStringLiteral(" over the focused pane's length"),
            [this, which] { synth_.generate(which); }, true);
        generateLine->addWidget(made);
        // Generating needs a waveform in the focused pane.
        needFocused_.push_back(made);
    }
    line->addWidget(generate, 1);
    return row;
}

QWidget* SynthEditorWindow::buildRange() {
    auto* group = new QGroupBox(QStringLiteral("Range"), this);
    auto* line = new QHBoxLayout(group);
    const struct {
        const char* text;
        const char* tip;
        // The SynthEditor member function each button calls on synth_.
        void (SynthEditor::*action)();
        bool leftOnly;
    } actions[] = {
        {"All", "Selects the whole focused pane", &SynthEditor::selectAll, false},
        {"Cut", "Moves the left pane's selection to the scratch pane", &SynthEditor::cutRange,
         true},
        {"Copy", "Copies the left pane's selection to the scratch pane", &SynthEditor::copyRange,
         true},
        {"Paste", "Inserts the scratch waveform at the left pane's cursor",
         &SynthEditor::pasteRange, true},
        {"Clear", "Sets the selected bytes to 0", &SynthEditor::clearRange, false},
        {"Double", "Puts the selection's shape in it twice, at double speed",
         &SynthEditor::doubleRange, false},
        {"Rev", "Reverses the selection", &SynthEditor::reverseRange, false},
        {"<<", "Moves the selection one byte to the left", &SynthEditor::shiftRangeDown, false},
        {">>", "Moves the selection one byte to the right", &SynthEditor::shiftRangeUp, false},
    };
    for (const auto& each : actions) {
        const auto action = each.action;
        QAbstractButton* made = button(
            QString::fromLatin1(each.text), QString::fromLatin1(each.tip),
            [this, action] { (synth_.*action)(); }, true);
        made->setObjectName(QStringLiteral("range") + QString::fromLatin1(each.text));
        line->addWidget(made);
        (each.leftOnly ? needLeft_ : needFocused_).push_back(made);
    }
    line->addSpacing(12);
    line->addWidget(new QLabel(QStringLiteral("Start:"), group));
    start_ = spin(group, 0, kWaveformBytes - 1, QStringLiteral("First byte of the selection"));
    start_->setObjectName(QStringLiteral("start"));
    line->addWidget(start_);
    line->addWidget(new QLabel(QStringLiteral("End:"), group));
    end_ = spin(group, 0, kWaveformBytes - 1, QStringLiteral("Last byte of the selection"));
    end_->setObjectName(QStringLiteral("end"));
    line->addWidget(end_);
    line->addStretch(1);
    for (QSpinBox* box : {start_, end_})
        connect(box, &QSpinBox::valueChanged, this, [this, box](int value) {
            if (refreshing_) return;
            run([&] {
                // Changing one end carries the other along rather than leaving start > end. For
                // example, with 24..71, a start of 80 gives 80..80, and an end of 10 gives 10..10.
                ByteRange range = synth_.selection(synth_.focus());
                if (box == start_) {
                    range.start = value;
                    range.end = std::max(range.end, value);
                } else {
                    range.end = value;
                    range.start = std::min(range.start, value);
                }
                synth_.setSelection(synth_.focus(), range);
            });
        });
    return group;
}

QWidget* SynthEditorWindow::buildFoot() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QAbstractButton* volume = button(QStringLiteral("Change Volume"),
                                     QStringLiteral("Scales the focused pane's selection"),
                                     [this] { runOperation(false); });
    QAbstractButton* stretch =
        button(QStringLiteral("Stretch"),
               QStringLiteral("Moves the cursor's byte, stretching the waveform on either side"),
               [this] { runOperation(true); });
    line->addWidget(volume);
    line->addWidget(stretch);
    // Both operations act on the focused pane's waveform, so they need one.
    needFocused_.push_back(volume);
    needFocused_.push_back(stretch);
    line->addStretch(1);
    // Load is enabled even on an empty slot.
    line->addWidget(button(QStringLiteral("Load Instrument"),
                           QStringLiteral("Loads a synth sound file into this slot"),
                           [this] { loadInstrument(); }));
    QAbstractButton* save = button(QStringLiteral("Save Instrument As"),
                                   QStringLiteral("Saves this slot's synth sound as a file"),
                                   [this] { saveInstrumentAs(); });
    line->addWidget(save);
    needSound_.push_back(save);
    line->addSpacing(12);
    auto* close = new QPushButton(QStringLiteral("Close"), row);
    close->setAutoDefault(false);
    close->setFocusPolicy(Qt::TabFocus);
    // Closing hides the window; its state and position stay for the next open.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    line->addWidget(close);
    return row;
}

// ------------------------------------------------------------------ showing

void SynthEditorWindow::run(const std::function<void()>& action) {
    // Refreshes after the action so the window shows whatever state it left behind.
    guardedCall(action);
    refresh();
}

void SynthEditorWindow::refresh() {
    // Returns on re-entry, for example from a model change raised during a refresh. The flag also
    // tells control handlers that a value change came from here.
    if (refreshing_) return;
    refreshing_ = true;
    const Module& module = main_.app().module();
    const int slot = synth_.slot();
    const SynthSound* sound = synth_.sound();
    const bool leftEditable = synth_.leftEditable();
    const sx::WavePane focus = synth_.focus();
    const Waveform* focused = synth_.waveform(focus);

    const std::string& name = module.instrument(slot).name();
    const std::string info = instrumentInfoText(module, slot, 0);
    QString head =
        QStringLiteral("Instrument %1: %2")
            .arg(QString::number(slot + 1, 16).toUpper().rightJustified(2, QLatin1Char('0')),
                 name.empty() ? QStringLiteral("<unnamed>") : QString::fromStdString(name));
    // No sound gives "(empty): no synth sound yet" when instrumentInfoText is empty, and "(info):
    // no synth sound" otherwise.
    if (sound == nullptr)
        head += info.empty() ? QStringLiteral(" (empty): no synth sound yet")
                             : QStringLiteral(" (%1): no synth sound").arg(fromStd(info));
    else
        head += QStringLiteral(" (%1)").arg(fromStd(info));
    instrument_->setText(head);

    const std::size_t count = sound != nullptr ? sound->waveformCount() : 0;
    {
        const QSignalBlocker quiet(wave_);
        // The range's top is count - 1, kept at 0 or above, so five waveforms give 0..4 and none
        // gives 0..0.
        wave_->setRange(0, static_cast<int>(std::max<std::size_t>(count, 1) - 1));
        wave_->setValue(static_cast<int>(synth_.currentWaveform()));
    }
    waveCount_->setText(QStringLiteral("of %1").arg(count));
    {
        const QSignalBlocker quiet(length_);
        // With no focused waveform the box shows its minimum, 2, and is disabled below.
        length_->setValue(focused != nullptr ? static_cast<int>(focused->bytes()) : 2);
    }
    const ByteRange selection = synth_.selection(focus);
    for (auto [box, value] : {std::pair{start_, selection.start}, std::pair{end_, selection.end}}) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
    // Without a sound the speed boxes keep their last values but are disabled through needSound_.
    if (sound != nullptr) {
        const QSignalBlocker quietVolume(volumeSpeed_);
        const QSignalBlocker quietWaveform(waveformSpeed_);
        volumeSpeed_->setValue(static_cast<int>(sound->volumeSpeed()));
        waveformSpeed_->setValue(static_cast<int>(sound->waveformSpeed()));
    }

    // The left pane's empty-state message: no sound; nothing when editable; no waveforms;
    // otherwise the hybrid's sample as waveform 0.
    const QString leftEmpty = sound == nullptr ? QStringLiteral("No synth sound in this slot")
                              : leftEditable   ? QString()
                              : count == 0     ? QStringLiteral("No waveforms")
                                           : QStringLiteral("Waveform 0 is the hybrid's sample");
    left_->showWave(synth_.waveform(WavePane::Left), synth_.selection(WavePane::Left),
                    focus == WavePane::Left, leftEmpty);
    right_->showWave(synth_.waveform(WavePane::Right), synth_.selection(WavePane::Right),
                     focus == WavePane::Right);
    leftTitle_->setText(sound != nullptr
                            ? QStringLiteral("Waveform %1").arg(synth_.currentWaveform())
                            : QStringLiteral("Waveform"));
    rightTitle_->setText(QStringLiteral("Scratch"));
    for (QLabel* title : {leftTitle_, rightTitle_}) {
        QFont font = title->font();
        // The focused pane's title is bold and the other plain.
        font.setBold((title == leftTitle_) == (focus == WavePane::Left));
        title->setFont(font);
    }

    // Each refresh hands the list a fresh copy, replacing any byte it wrote into its own copy
    // while typing.
    program_->setPrograms(sound != nullptr ? std::optional(SynthPrograms::of(*sound))
                                           : std::nullopt);
    showProgramHelp();
    morphStart_->setText(synth_.morphStart() ? QStringLiteral("from %1").arg(*synth_.morphStart())
                                             : QString());

    for (QWidget* control : needSound_)
        control->setEnabled(sound != nullptr);
    for (QWidget* control : needLeft_)
        control->setEnabled(leftEditable);
    for (QWidget* control : needFocused_)
        control->setEnabled(focused != nullptr);
    // The waveform number can be changed only when there is more than one waveform.
    wave_->setEnabled(count > 1);
    length_->setEnabled(focused != nullptr);
    const std::string_view undoName = main_.app().editor().undoName();
    undo_->setEnabled(!undoName.empty());
    // The tooltip names the step Undo would take back and shows the platform's undo shortcut.
    undo_->setToolTip(
        undoName.empty()
            ? QStringLiteral("Nothing to undo")
            : QStringLiteral("Takes back \u201c%1\u201d (Edit > Undo, %2)")
                  .arg(fromStd(undoName),
                       QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    showDrawOptions();
    refreshing_ = false;
}

void SynthEditorWindow::showProgramHelp() {
    const SynthSound* sound = synth_.sound();
    if (sound == nullptr) {
        programHelp_->clear();
        return;
    }
    const ProgramCaret& caret = program_->caret();
    const std::string text =
        describeProgramByte(SynthPrograms::of(*sound), caret.column(), caret.row());
    const QString where =
        QStringLiteral("%1, row %2")
            .arg(caret.column() == ProgramColumn::Volume ? QStringLiteral("Volume")
                                                         : QStringLiteral("Waveform"))
            .arg(caret.row());
    programHelp_->setText(text.empty() ? where + QStringLiteral(": past the program's end")
                                       : where + QStringLiteral(" \u2014 ") + fromStd(text));
}

void SynthEditorWindow::showDrawOptions() {
    // A stored value outside 0..2 is clamped to the nearest mode; a stored 7 gives 2.
    const int mode = std::clamp(options().get(optkey::SynthEditorDrawMode), 0, 2);
    if (QAbstractButton* chosen = drawMode_->button(mode)) {
        // Blocking signals keeps the restore from being taken as a user choice; for mix_ it stops
        // toggled from writing the option back.
        const QSignalBlocker quiet(chosen);
        chosen->setChecked(true);
    }
    {
        const QSignalBlocker quiet(mix_);
        mix_->setChecked(options().get(optkey::SynthEditorMix) != 0);
    }
    for (WaveCanvas* shown : {left_, right_})
        shown->setDrawMode(static_cast<DrawMode>(mode));
}

void SynthEditorWindow::followOptions() {
    for (const std::uint32_t key : {optkey::SynthEditorDrawMode, optkey::SynthEditorMix})
        optionObservers_.push_back(options().addObserver(key, [this](const OptionEntry&) {
            // The call is queued with this window as context, so it runs from the event loop, and
            // Qt drops it if the window is gone by then.
            QMetaObject::invokeMethod(
                this, [this] { showDrawOptions(); }, Qt::QueuedConnection);
        }));
}

void SynthEditorWindow::moduleChanged(const ChangeEvent& change) {
    // A hidden window ignores changes; open() refreshes before showing.
    if (!isVisible()) return;
    switch (change.what) {
    case ModelChange::Instrument:
        // A change to another slot's instrument is ignored; a negative index is not filtered out.
        if (change.index >= 0 && change.index != synth_.slot()) return;
        break;
    case ModelChange::InstrumentSelection:
    case ModelChange::Module:
    case ModelChange::History: // an undo of a scratch step changes no instrument
        break;
    default:
        return;
    }
    refresh();
}

// ------------------------------------------------------------------ commands

void SynthEditorWindow::runOperation(bool stretch) {
    OperationDialog* dialog = operationDialog(stretch);
    // Run modally. The dialog keeps its value as the option under optionKey, so after OK the value
    // is read back from the options.
    if (dialog->runModal() != QDialog::Accepted) return;
    const int value = options().get(dialog->optionKey());
    run([&] {
        if (stretch)
            synth_.stretch(value);
        else
            synth_.changeVolume(value);
    });
}

OperationDialog* SynthEditorWindow::operationDialog(bool stretch) {
    // One dialog per kind, made on first use and kept afterwards.
    OperationDialog*& dialog = stretch ? stretchDialog_ : volumeDialog_;
    if (dialog == nullptr)
        dialog = new OperationDialog(stretch ? OperationDialog::Kind::Stretch
                                             : OperationDialog::Kind::ChangeVolume,
                                     &main_, this);
    const WavePane focus = synth_.focus();
    const QString pane = focus == WavePane::Left
                             ? QStringLiteral("waveform %1").arg(synth_.currentWaveform())
                             : QStringLiteral("the scratch waveform");
    const ByteRange range = synth_.selection(focus);
    // The target is set again on every call from the current focus and selection. For example, a
    // scratch selection of 24..71 gives "Bytes 24..71 of the scratch waveform."; Stretch names
    // only range.start as the cursor.
    dialog->setTarget(
        stretch ? QStringLiteral("Cursor at byte %1 of %2.").arg(range.start).arg(pane)
                : QStringLiteral("Bytes %1..%2 of %3.").arg(range.start).arg(range.end).arg(pane));
    return dialog;
}

void SynthEditorWindow::loadInstrument() {
    const QString path = chooseFile_(FileQuestion::Load);
    if (path.isEmpty()) return;
    // The file goes through the shared sample-loading path for this slot, as a list of one path.
    loadSampleFiles(main_.app(), synth_.slot(), {path});
    refresh();
}

void SynthEditorWindow::saveInstrumentAs() {
    const SynthSound* sound = synth_.sound();
    if (sound == nullptr) return;
    const QString path = chooseFile_(FileQuestion::Save);
    if (path.isEmpty()) return; // cancelled
    // The status message follows only a save call that returns normally.
    guardedCall([&] {
        saveSynthSoundFile(*sound, main_.app().module().instrument(synth_.slot()),
                           path.toStdString());
        showStatus(QStringLiteral("Synth sound saved as %1.").arg(path).toStdString());
    });
}

WaveCanvas* SynthEditorWindow::pane(sx::WavePane side) const {
    return side == WavePane::Left ? left_ : right_;
}

// ------------------------------------------------------------------ window

void SynthEditorWindow::open() {
    // Refreshed first, so the size and place are worked out from the current contents.
    refresh();
    if (!place_->placed()) {
        // Placed before it is shown, at its laid-out size, so that it does
        // not jump.
        adjustSize();
        place_->placeNow();
        // On the first opening only, the current-waveform pane takes the keyboard.
        left_->setFocus(Qt::OtherFocusReason);
    }
    // show, raise and activate also bring an already open window to the front.
    show();
    raise();
    activateWindow();
}

void SynthEditorWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Note keys play the instrument; command keys with Ctrl or a function
    // key run their commands.
    if (main_.routeKey(event, focusWidget(), true)) return;
    QDialog::keyPressEvent(event);
}

void SynthEditorWindow::done(int result) {
    QDialog::done(result);
    // Hands activation back to the main window once the editor closes.
    main_.activateWindow();
}

} // namespace sx::ui
