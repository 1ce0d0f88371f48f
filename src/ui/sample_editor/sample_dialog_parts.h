#pragma once
// What the sample editor's dialogs share: their small building blocks and
// the maker of each dialog (the dialogs live in files by kind of command;
// makeSampleDialog chooses among them).

#include "ui/qt_text.h"
#include "ui/sample_editor/sample_dialogs.h"

#include <cstdint>

class QLabel;
class QSpinBox;
class QWidget;

namespace sx::ui {

// "0.45 s at 22050 Hz, 88.2 KB": what a sample of that many frames holds.
[[nodiscard]] QString sizeText(std::uint64_t frames, bool stereo, bool sixteenBit,
                               std::uint32_t rate);
// A spin box wide enough for any of the options' values.
QSpinBox* spinFor(QWidget* parent, const QString& suffix = {});
// A greyed, wrapping line that explains the dialog.
QLabel* note(const QString& text, QWidget* parent);
// The current instrument's sampling rate.
[[nodiscard]] std::uint32_t currentRate(SampleEditorWindow& window);

SampleEditorDialog* makeNewSampleDialog(SampleEditorWindow& window);
SampleEditorDialog* makeAddWorkspaceDialog(SampleEditorWindow& window);
SampleEditorDialog* makeVolumeDialog(SampleEditorWindow& window);
SampleEditorDialog* makeAdjustDcDialog(SampleEditorWindow& window);
SampleEditorDialog* makeMixDialog(SampleEditorWindow& window);
SampleEditorDialog* makeNoiseDialog(SampleEditorWindow& window);
SampleEditorDialog* makeEchoDialog(SampleEditorWindow& window);
SampleEditorDialog* makeCompandDialog(SampleEditorWindow& window);
SampleEditorDialog* makeFilterDialog(SampleEditorWindow& window);
SampleEditorDialog* makeTimestretchDialog(SampleEditorWindow& window);
SampleEditorDialog* makePluginEffectDialog(SampleEditorWindow& window);
SampleEditorDialog* makePitchChangeDialog(SampleEditorWindow& window);
SampleEditorDialog* makeChordDialog(SampleEditorWindow& window);
SampleEditorDialog* makeDisplaySettingsDialog(SampleEditorWindow& window);
SampleEditorDialog* makeRecordSampleDialog(SampleEditorWindow& window);

} // namespace sx::ui
