#pragma once
// The "Synthetic Sound Editor": the modeless window in which a musician
// builds the current instrument's synth sound. The current waveform (left
// pane) and the scratch waveform (right pane) are drawn with the mouse or
// generated, copied, mixed and cut between; the volume and waveform
// programs are typed into the program list. Every change goes through the
// edit layer (one undo step each) and is heard at the next note, or at the
// next tick while the sound plays.
//
// The window follows the main window's current instrument. Keys it does
// not use go on to the main window, so note keys play the instrument while
// the mouse draws.

#include "model/change_notifier.h"
#include "synth_editing/synth_editor.h"

#include <QDialog>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace sx::ui {

class MainWindow;
class OperationDialog;
class ProgramList;
class WindowPlace;
class WaveCanvas;

class SynthEditorWindow final : public QDialog {
    Q_OBJECT
public:
    // `synth` is the editor's state for the whole run (the scratch
    // waveform outlives the window).
    SynthEditorWindow(MainWindow& main, SynthEditor& synth);
    ~SynthEditorWindow() override;

    // Shows (or raises) the window.
    void open();
    // Everything shown, again from the instrument and the editor's state.
    void refresh();
    void moduleChanged(const ChangeEvent& change);

    // Where Load Instrument and Save Instrument As get their file name
    // (empty: the user cancelled). A file dialog unless set otherwise.
    enum class FileQuestion { Load, Save };
    void setFileChooser(std::function<QString(FileQuestion)> chooser) {
        chooseFile_ = std::move(chooser);
    }

    void loadInstrument();
    void saveInstrumentAs();
    // The small dialogs; their OK runs the operation on the focused pane.
    OperationDialog* operationDialog(bool stretch);

    [[nodiscard]] WaveCanvas* pane(sx::WavePane side) const;
    [[nodiscard]] WaveCanvas* leftPane() const { return left_; }
    [[nodiscard]] WaveCanvas* rightPane() const { return right_; }
    [[nodiscard]] ProgramList* programList() const { return program_; }
    [[nodiscard]] SynthEditor& synth() const { return synth_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void build();
    QWidget* buildWaveformRow();
    QWidget* buildPanes();
    QWidget* buildProgram();
    QWidget* buildDrawing();
    QWidget* buildRange();
    QWidget* buildFoot();
    // A button that runs `action` on the editor and shows the result.
    QAbstractButton* button(const QString& text, const QString& tip, std::function<void()> action,
                            bool compact = false);
    void run(const std::function<void()>& action);
    void runOperation(bool stretch);
    void followOptions();
    void showDrawOptions();
    void showProgramHelp();

    MainWindow& main_;
    SynthEditor& synth_;
    std::function<QString(FileQuestion)> chooseFile_;
    std::vector<std::uint64_t> optionObservers_;
    WindowPlace* place_ = nullptr;
    bool refreshing_ = false;

    QLabel* instrument_ = nullptr;
    QPushButton* newSound_ = nullptr;
    QSpinBox* wave_ = nullptr;
    QLabel* waveCount_ = nullptr;
    QSpinBox* length_ = nullptr;
    QLabel* leftTitle_ = nullptr;
    QLabel* rightTitle_ = nullptr;
    WaveCanvas* left_ = nullptr;
    WaveCanvas* right_ = nullptr;
    ProgramList* program_ = nullptr;
    QLabel* programHelp_ = nullptr;
    QSpinBox* volumeSpeed_ = nullptr;
    QSpinBox* waveformSpeed_ = nullptr;
    QButtonGroup* drawMode_ = nullptr;
    QCheckBox* mix_ = nullptr;
    QSpinBox* start_ = nullptr;
    QSpinBox* end_ = nullptr;
    QLabel* morphStart_ = nullptr;
    OperationDialog* volumeDialog_ = nullptr;
    OperationDialog* stretchDialog_ = nullptr;
    // Controls that need the slot's synth sound, the left pane's waveform,
    // or either pane's.
    std::vector<QWidget*> needSound_;
    std::vector<QWidget*> needLeft_;
    std::vector<QWidget*> needFocused_;
    QAbstractButton* undo_ = nullptr;
};

} // namespace sx::ui
