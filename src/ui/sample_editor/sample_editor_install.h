#pragma once
// Hooks the sample editor into the main window: "Sample Editor..." (40043)
// and its toolbar button (40100) open it, it follows the module's changes,
// closes with the main window, and the gallery shows it, its dialogs and a
// progress dialog.

namespace sx::ui {

class MainWindow;
class SampleEditorWindow;

void installSampleEditor(MainWindow& main);
// The window (made on first use when `create`), null before.
SampleEditorWindow* sampleEditorWindow(MainWindow& main, bool create = false);

} // namespace sx::ui
