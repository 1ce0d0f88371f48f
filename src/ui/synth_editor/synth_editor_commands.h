#pragma once
// Hooks the synthsound editor into the main window: the commands
// "Synthsound Editor..." (and its toolbar button) and "New Synthsound...",
// the window's following of model changes, and its pictures in the
// gallery. The editor's state (the scratch waveform, the morph start)
// lives as long as the main window.

class QWidget;

namespace sx::ui {

class MainWindow;
class SynthEditorWindow;

void installSynthEditor(MainWindow& window);
// Its pictures for the gallery (installed with it).
void installSynthEditorGallery(MainWindow& window);
// The editor window, made on first use; for the tests.
SynthEditorWindow& synthEditorWindow(MainWindow& window);

} // namespace sx::ui
