/*
 * Keeps one SynthEditorHome per main window, a child QObject named "synthEditor", which owns the
 * SynthEditor state and makes the editor window on first use. home() finds it by name or creates
 * it, so the commands, the gallery and synthEditorWindow all share the same state and window.
 * installSynthEditor binds the two commands to it on the window's CommandRouter.
 */
#include "ui/synth_editor/synth_editor_commands.h"

#include "model/module.h"
#include "shell/command_table.h"
#include "synth_editing/synth_editor.h"
#include "synth_editing/synth_edits.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/synth_editor/operation_dialogs.h"
#include "ui/synth_editor/synth_editor_window.h"

#include <QPointer>

#include <memory>

namespace sx::ui {

namespace {

// Owned by the main window (a child object), found by its name.
class SynthEditorHome final : public QObject {
public:
    explicit SynthEditorHome(MainWindow& window) : QObject(&window), main_(window) {
        setObjectName(QStringLiteral("synthEditor"));
        // The editor state is built on the application's module editor and lives as long as this
        // object.
        synth_ = std::make_unique<SynthEditor>(window.app().editor());
    }
    // The window goes before the state it shows.
    ~SynthEditorHome() override { delete window_.data(); }

    SynthEditorWindow& editorWindow() {
        // The QPointer turns null if the window is destroyed, and the next call makes a new one.
        if (!window_) window_ = new SynthEditorWindow(main_, *synth_);
        return *window_;
    }
    [[nodiscard]] SynthEditorWindow* openWindow() const { return window_; }

    void newSynthSound() {
        ModuleEditor& editor = main_.app().editor();
        const int slot = editor.module().currentInstrument();
        const NewSynthChoice choice = askNewSynthSound(editor.module(), slot);
        // Cancel leaves the module as it was and does not open the window.
        if (choice == NewSynthChoice::Cancel) return;
        createSynthSound(editor, slot, choice);
        editorWindow().open();
    }

private:
    MainWindow& main_;
    std::unique_ptr<SynthEditor> synth_;
    QPointer<SynthEditorWindow> window_;
};

SynthEditorHome& home(MainWindow& window) {
    auto* found = window.findChild<SynthEditorHome*>(QStringLiteral("synthEditor"),
                                                     Qt::FindDirectChildrenOnly);
    // A new home is parented to the main window, so Qt deletes it with the window.
    return found != nullptr ? *found : *new SynthEditorHome(window);
}

} // namespace

SynthEditorWindow& synthEditorWindow(MainWindow& window) {
    return home(window).editorWindow();
}

void installSynthEditor(MainWindow& window) {
    SynthEditorHome& editor = home(window);
    CommandRouter& r = window.commands();
    // The lambdas keep a reference to the home, which the main window owns for as long as its
    // router can call them.
    r.handle(cmd::SynthEditor, [&editor] { editor.editorWindow().open(); });
    r.handle(
        cmd::NewSynthSound, [&editor] { editor.newSynthSound(); },
        [&window] { return !window.app().recording(); });
    installSynthEditorGallery(window);
}

} // namespace sx::ui
