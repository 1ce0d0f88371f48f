/*
 * Ties the three MIDI windows and the "MIDI Input Active" command to a main window through one
 * helper object, a child of that window that is found again by its object name. The helper builds
 * each window on its first command and reuses it as long as its QPointer still holds it. Option
 * observers post their work to the main thread, where they refresh the command marks or tell MIDI
 * output that the GM port changed. The helper also filters the main window's close event to ask
 * about patch names that were never saved. installMidiWindows() registers the command handlers and
 * gallery entries; the gallery entries add example data before opening their window.
 */
#include "ui/midi/midi_windows.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "midi/messages/message_edits.h"
#include "midi/output/midi_output.h"
#include "midi/patch_names/patch_list_edits.h"
#include "midi/patch_names/patch_name_startup.h"
#include "model/change_notifier.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/midi/message_editor.h"
#include "ui/midi/patch_names_window.h"
#include "ui/midi_input_link.h"
#include "ui/ui_thread.h"

#include <QCloseEvent>
#include <QPointer>

#include <unordered_map>

namespace sx::ui {

namespace {

// Every command in this list is handled the same way, by MidiWindows::open().
constexpr CommandId kWindows[] = {cmd::MidiSettings, cmd::MidiPatchNames, cmd::MidiMessageEditor};
constexpr std::string_view kUnsavedPatchNames =
    "The MIDI patch names have changed.\nSave them before quitting?";

// The open windows, one per command, children of the main window; and the
// main window's MIDI marks and end-of-run question.
class MidiWindows final : public QObject {
public:
    // Parented to the main window, so Qt deletes the helper along with it. The object name is what
    // midiWindows() searches for.
    explicit MidiWindows(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QStringLiteral("midiWindows"));
        connect(&window.app(), &SonorixApp::moduleChanged, this, [this](const ChangeEvent& change) {
            // Loading a module with MIDI instruments switches MIDI on.
            if (change.what == ModelChange::Module) syncMarks();
        });
        // later() turns a piece of work into an option observer. The observer does not run the
        // work itself but posts it to the main thread. The QPointer makes the posted work skip
        // itself if the helper is deleted before the post runs.
        const auto later = [this](auto work) {
            return [window = QPointer<MidiWindows>(this), work](const OptionEntry&) {
                postToMain([window, work] {
                    if (window) work(*window);
                });
            };
        };
        for (const std::uint32_t key : {optkey::MidiInputActive, optkey::MidiInputPort})
            observers_.push_back(
                options().addObserver(key, later([](MidiWindows& w) { w.syncMarks(); })));
        // Under Use MIDI Mapper everything plays on the GM port.
        observers_.push_back(options().addObserver(optkey::MidiGmPort, later([](MidiWindows& w) {
                                                       SonorixApp& app = w.window_.app();
                                                       app.midi().mapperPortChanged(&app.module());
                                                   })));
        window.installEventFilter(this);
    }

    // The observers are removed first, so the options never call into a destroyed helper.
    ~MidiWindows() override {
        for (const Options::ObserverId id : observers_)
            options().removeObserver(id);
        // Before the main window's members go: the windows listen to it.
        for (auto& [id, open] : open_)
            delete open.data();
    }

    QWidget* open(CommandId id) {
        // operator[] adds an empty entry on first use. A window that was deleted leaves a null
        // QPointer, so the next open builds it again.
        QPointer<QWidget>& window = open_[id];
        if (!window) window = make(id);
        // An unknown command makes no window; its entry stays null and the caller gets null.
        if (!window) return nullptr;
        // Settings dialogs open modeless and tool windows through open(); any other widget is only
        // returned.
        if (auto* dialog = qobject_cast<SettingsDialog*>(window.data()))
            dialog->openModeless();
        else if (auto* tool = qobject_cast<ToolWindow*>(window.data()))
            tool->open();
        return window;
    }

    void close(CommandId id) {
        // operator[] adds an empty entry for a command that was never opened; close() runs only
        // when a window exists.
        if (open_[id]) open_[id]->close();
    }

    // The marks follow the ports' states (the router's refresh reads them).
    void syncMarks() { window_.commands().refresh(); }

protected:
    // The patch names are the user's, not the module's: the program asks
    // before it ends with changes that were never saved.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the main window's own close event is held back, and only while patch names are
        // unsaved; every other event goes through unchanged.
        if (watched != &window_ || event->type() != QEvent::Close || !patchNamesUnsaved())
            return QObject::eventFilter(watched, event);
        const MessageResult answer =
            showMessage({std::string(kUnsavedPatchNames), std::string(kMessageTitle),
                         MessageIcon::Question, MessageButtons::YesNoCancel});
        // Cancel keeps the program open. Yes saves to the default file and keeps it open only when
        // guardedCall() reports that the save did not succeed. No lets the close go ahead without
        // saving.
        bool stay = answer == MessageResult::Cancel;
        if (answer == MessageResult::Yes) stay = !guardedCall([] { savePatchNamesToDefault(); });
        if (!stay) return QObject::eventFilter(watched, event);
        // Ignoring the event and returning true consumes it, so the main window stays open.
        event->ignore();
        return true;
    }

private:
    QWidget* make(CommandId id) {
        SonorixApp& app = window_.app();
        switch (id) {
        case cmd::MidiSettings:
            return makeMidiSettingsDialog(app, &window_);
        case cmd::MidiPatchNames:
            return makePatchNamesWindow(app, &window_);
        case cmd::MidiMessageEditor:
            return makeMessageEditorWindow(app, &window_);
        default:
            return nullptr;
        }
    }

    MainWindow& window_;
    std::unordered_map<CommandId, QPointer<QWidget>> open_;
    std::vector<Options::ObserverId> observers_;
};

// Any helper is looked up among the window's direct children. When none is found a new one is
// made, and its constructor gives it the main window as parent, so it is not leaked.
MidiWindows& midiWindows(MainWindow& window) {
    auto* windows =
        window.findChild<MidiWindows*>(QStringLiteral("midiWindows"), Qt::FindDirectChildrenOnly);
    return windows != nullptr ? *windows : *new MidiWindows(window);
}

// What the gallery shows: a user-defined device with two banks, and a
// message of a few hundred bytes (added when the song has none).
void galleryPatchNames(const MidiOutput& midi) {
    // Example names are added only to an empty user list, so a list the user already has is left
    // as it is.
    PatchNameList& list = patchNameSet().user;
    if (!list.devices().empty()) return;
    const auto& ports = midi.deviceNames();
    // The example device sits on the first output port, or on "Synth" when there is none.
    addPatchDevice(list, ports.empty() ? std::string_view("Synth") : ports.front());
    PatchDevice& device = list.devices().back();
    device.name = "Studio Synth";
    setPatchNameType(device, PatchNameType::UserDefined);
    addPatchBank(device);
    device.banks[0].name = "Pianos and Keys";
    device.banks[1].name = "Strings and Pads";
    const char* keys[] = {"Concert Grand", "Bright Upright", "Tine Piano", "Reed Piano", "Clav"};
    const char* strings[] = {"Warm Strings", "Slow Violins", "Analog Pad", "Glass Choir"};
    // Presets are numbered from 1 in each bank: the keys take 1 to 5, and the counter starts again
    // at 1 for the four string names.
    std::uint32_t preset = 1;
    for (const char* name : keys)
        device.banks[0].names.setName(preset++, name);
    preset = 1;
    for (const char* name : strings)
        device.banks[1].names.setName(preset++, name);
}

void galleryMessage(SonorixApp& app) {
    const Module& module = app.module();
    // The example message is added only when the current song has no messages.
    if (!module.currentSong().midiMessages().empty()) return;
    // A bulk dump of a made-up synthesizer: header, 280 data bytes, a
    // checksum and the end.
    std::vector<std::uint8_t> bytes = {0xF0, 0x43, 0x00, 0x7F, 0x02, 0x18};
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 280; ++i) {
        // Each data byte is kept to 7 bits. For example, i = 8 gives 296 + 1 = 297, and 297 & 0x7F
        // = 41.
        const auto value = static_cast<std::uint8_t>((i * 37 + i / 7) & 0x7F);
        bytes.push_back(value);
        sum += value;
    }
    // The checksum makes the sum of data plus checksum a multiple of 128. Low bits of 5 give 123,
    // and low bits of 0 give 128 & 0x7F = 0.
    bytes.push_back(static_cast<std::uint8_t>((128 - (sum & 0x7F)) & 0x7F));
    bytes.push_back(0xF7);
    auto message = std::make_unique<MidiMessage>();
    message->assign(std::move(bytes));
    message->setName("Voice Bank Dump");
    // The message goes in at index 0 of the current song through the editor, as one undo step
    // named "New MIDI Message".
    app.editor().perform(makeMessageInsertion(module, module.currentSongIndex(), 0,
                                              std::move(message), "New MIDI Message"));
}

} // namespace

void patchNamesChanged() {
    // The instrument windows show the patch and port names.
    notifyChange(ModelChange::Instrument);
}

// Makes the helper on first use, so this works even before installMidiWindows().
QWidget* openMidiWindow(MainWindow& window, CommandId id) {
    return midiWindows(window).open(id);
}

QWidget* makeMessageEditorWindow(SonorixApp& app, QWidget* mainWindow) {
    return new MessageEditorWindow(app, mainWindow);
}

// The handlers keep a reference to the helper. It lives as long as the main window, because the
// main window is its parent.
void installMidiWindows(MainWindow& window) {
    MidiWindows& windows = midiWindows(window);
    CommandRouter& r = window.commands();
    SonorixApp& app = window.app();
    for (const CommandId id : kWindows)
        r.handle(id, [&windows, id] { windows.open(id); });
    // The mark shows whether input is open; asked for but failed (the status
    // line said why), the command tries the port again.
    r.handleChecked(
        cmd::InputActive,
        [&app] {
            // Three cases: input that is open is switched off. Input that is asked for but not
            // open (its opening failed) is retried. Input that is neither is asked for by setting
            // the option to 1.
            if (app.midiInput().active())
                options().set(optkey::MidiInputActive, 0);
            else if (options().get(optkey::MidiInputActive) != 0)
                app.midiInput().retry();
            else
                options().set(optkey::MidiInputActive, 1);
        },
        [&app] { return app.midiInput().active(); });
    // The marks are set once at install time; from then on the option observers keep them in step.
    windows.syncMarks();
    // Each gallery entry is a pair: one function opens the window and returns it, the other closes
    // it.
    window.addGalleryEntry({[&windows] { return windows.open(cmd::MidiSettings); },
                            [&windows] { windows.close(cmd::MidiSettings); }});
    window.addGalleryEntry({[&windows, &app] {
                                galleryPatchNames(app.midi());
                                return windows.open(cmd::MidiPatchNames);
                            },
                            [&windows] { windows.close(cmd::MidiPatchNames); }});
    window.addGalleryEntry({[&windows, &app] {
                                galleryMessage(app);
                                return windows.open(cmd::MidiMessageEditor);
                            },
                            [&windows] { windows.close(cmd::MidiMessageEditor); }});
}

} // namespace sx::ui
