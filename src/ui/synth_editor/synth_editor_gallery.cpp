// The synthsound editor's pictures for "sonorix --gallery": the editor on a
// synth sound of several waveforms whose programs jump, with a selection in
// the scratch pane, and its two small dialogs.

#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "synth_editing/synth_editor.h"
#include "synth_editing/waveform_ops.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/synth_editor/operation_dialogs.h"
#include "ui/synth_editor/synth_editor_commands.h"
#include "ui/synth_editor/synth_editor_window.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace sx::ui {

namespace {

constexpr std::size_t kShownWaveform = 2;

Waveform shape(WaveShape which) {
    Waveform wave;
    wave.setWords(Waveform::kMaxWords);
    generateWaveform(wave, which);
    return wave;
}

void program(SynthSound::Program& bytes, std::uint32_t& length,
             std::initializer_list<std::uint8_t> values) {
    bytes.fill(0);
    std::copy(values.begin(), values.end(), bytes.begin());
    length = static_cast<std::uint32_t>(values.size());
}

// A sine that turns into a square and back, with a tremolo loop: five
// waveforms (three of them a morph), jumps in both programs.
std::unique_ptr<SynthSound> showcaseSound() {
    auto sound = std::make_unique<SynthSound>();
    const Waveform sine = shape(WaveShape::Sine);
    const Waveform square = shape(WaveShape::Square);
    sound->appendWaveform(sine);
    for (int step = 1; step <= 3; ++step) {
        Waveform between = sine;
        morphWaveform(between, sine, square, step, 4);
        sound->appendWaveform(between);
    }
    sound->appendWaveform(square);
    SynthPrograms programs;
    program(programs.volume, programs.volumeLength,
            {0x20, 0x30, 0x40, 0xF1, 0x06, 0xF2, 0x02, 0xF1, 0x08, 0xF3, 0x02, 0xF1, 0x08, 0xFE,
             0x05, 0xFF});
    program(programs.waveform, programs.waveformLength,
            {0xF4, 0x18, 0xF5, 0x30, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF1,
             0x06, 0x03, 0x02, 0x01, 0x02, 0x03, 0x04, 0xFE, 0x0B, 0xFF});
    programs.volumeSpeed = 1;
    programs.waveformSpeed = 2;
    programs.applyTo(*sound);
    return sound;
}

// What the showcase changed, taken back when its picture is made.
struct Showcase {
    EditStepId step = 0;
    int previousSlot = 0;
};

Showcase prepareShowcase(MainWindow& window) {
    ModuleEditor& editor = window.app().editor();
    Module& module = editor.liveModule(); // selectInstrument is no edit
    Showcase shown{0, module.currentInstrument()};
    int slot = 0;
    while (slot < Module::kSlots - 1 && module.slotInUse(slot))
        ++slot;
    Instrument record = module.instrument(slot);
    record.setName("Glass Pad");
    record.setVolume(127);
    shown.step =
        editor.perform(std::make_unique<SlotEdit>("Gallery", slot, showcaseSound(), record));
    module.selectInstrument(slot);

    SynthEditor& synth = synthEditorWindow(window).synth();
    synth.selectWaveform(kShownWaveform);
    synth.setFocus(WavePane::Right);
    synth.generate(WaveShape::SawDown);
    synth.drawLine(64, -100, 127, 60);
    synth.setSelection(WavePane::Right, {24, 71});
    return shown;
}

} // namespace

void installSynthEditorGallery(MainWindow& window) {
    // The showcase stays for the editor's two dialogs and goes after them.
    auto shown = std::make_shared<Showcase>();
    window.addGalleryEntry({[&window, shown]() -> QWidget* {
                                *shown = prepareShowcase(window);
                                SynthEditorWindow& editor = synthEditorWindow(window);
                                editor.open();
                                return &editor;
                            },
                            [&window] { synthEditorWindow(window).close(); }});
    for (const bool stretch : {false, true})
        window.addGalleryEntry({[&window, stretch]() -> QWidget* {
                                    OperationDialog* dialog =
                                        synthEditorWindow(window).operationDialog(stretch);
                                    dialog->openModeless();
                                    return dialog;
                                },
                                [&window, stretch, shown] {
                                    synthEditorWindow(window).operationDialog(stretch)->close();
                                    if (!stretch) return;
                                    SonorixApp& app = window.app();
                                    app.editor().undoThrough(shown->step);
                                    app.liveModule().selectInstrument(shown->previousSlot);
                                }});
}

} // namespace sx::ui
