/*
 * A tool window for the current song's MIDI messages: a list, a name field, the HexView, and
 * commands to load, save, send and capture. Every change to the model goes through the app's
 * editor as an edit operation. refresh() then rebuilds the list, name and hex view from the
 * module, so widgets never update the model and the view together. Capture uses capture_, which is
 * registered as a listener on MIDI input in the constructor and removed in the destructor. Its
 * end, like each option observer, is posted to the main thread. The output port is stored as an
 * index in the options, and showPorts() clamps that index into the combo.
 */
#include "ui/midi/message_editor.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/position_tables.h"
#include "edit/module_editor.h"
#include "midi/messages/message_commands.h"
#include "midi/messages/message_edits.h"
#include "midi/messages/message_file.h"
#include "midi/messages/message_send.h"
#include "midi/output/midi_output.h"
#include "model/midi_message.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/midi/hex_view.h"
#include "ui/midi/port_lister.h"
#include "ui/midi_input_link.h"
#include "ui/ui_thread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

const QString kLoadFilters = QStringLiteral("Sonorix MIDI Messages (*.sxmsg);;All Files (*)");
const QString kSaveFilter = QStringLiteral("Sonorix MIDI Message (*.sxmsg)");
// The raw filter also matches any file name through its "*".
const QString kRawFilter = QStringLiteral("Raw Data File (*.syx *)");
// A new message: an empty system-exclusive dump to type into.
const std::vector<std::uint8_t> kNewMessageBytes = {0xF0, 0xF7};

// Takes an explicit length, so the string_view need not end in a null.
QString fromModel(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The click runs the action through guarded(), and the object name lets the button be found by
// name.
QPushButton* button(QWidget* parent, const QString& text, const QString& name, const QString& tip,
                    const std::function<void()>& action) {
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    made->setToolTip(tip);
    QObject::connect(made, &QPushButton::clicked, parent, guarded(action));
    return made;
}

} // namespace

MessageEditorWindow::MessageEditorWindow(SonorixApp& app, QWidget* mainWindow)
    : ToolWindow(QStringLiteral("MIDI Message Editor"), WindowPositionTable::kMidiMessageEditor,
                 app, mainWindow),
      capture_(app.editor()), lister_(new PortLister(app, this)) {
    setObjectName(QStringLiteral("midiMessageEditor"));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    list_ = new QTreeWidget(left);
    list_->setObjectName(QStringLiteral("messages"));
    list_->setHeaderLabels(
        {QStringLiteral("No."), QStringLiteral("Name"), QStringLiteral("Bytes")});
    list_->headerItem()->setToolTip(0, QStringLiteral("The number command 10 sends it by"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    list_->setAccessibleName(QStringLiteral("Messages of the song"));
    // currentItemChanged also fires with no item when the list empties, so only a real item leads
    // to choose().
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
        if (QTreeWidgetItem* item = list_->currentItem()) choose(list_->indexOfTopLevelItem(item));
    });
    leftLayout->addWidget(list_);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(button(left, QStringLiteral("&New"), QStringLiteral("new"),
                                  QStringLiteral("Adds an empty dump (F0 F7) after the last "
                                                 "message"),
                                  [this] { newMessage(); }));
    delete_ = button(left, QStringLiteral("&Delete"), QStringLiteral("delete"),
                     QStringLiteral("Takes the message out of the song (Edit > Undo brings it "
                                    "back)"),
                     [this] { deleteMessage(); });
    listButtons->addWidget(delete_);
    listButtons->addStretch();
    leftLayout->addLayout(listButtons);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("N&ame:"), right);
    name_ = new QLineEdit(right);
    name_->setObjectName(QStringLiteral("name"));
    // The field holds at most the model's name limit.
    name_->setMaxLength(static_cast<int>(MidiMessage::kMaxNameLength));
    nameLabel->setBuddy(name_);
    // editingFinished fires on Return and on leaving the field, and each time the rename goes
    // through the editor.
    connect(name_, &QLineEdit::editingFinished, this, guarded([this] { rename(); }));
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_, 1);
    rightLayout->addLayout(nameRow);
    hex_ = new HexView(app, right);
    connect(hex_, &HexView::caretMoved, this, [this] { showCaretInfo(); });
    rightLayout->addWidget(hex_, 1);
    info_ = new QLabel(right);
    info_->setObjectName(QStringLiteral("caretInfo"));
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rightLayout->addWidget(info_);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});
    layout->addWidget(splitter, 1);

    auto* commands = new QHBoxLayout;
    commands->addWidget(button(this, QStringLiteral("&Load..."), QStringLiteral("load"),
                               QStringLiteral("Loads a message file (.sxmsg or raw bytes)"),
                               [this] { load(); }));
    save_ = button(this, QStringLiteral("Sa&ve As..."), QStringLiteral("saveAs"),
                   QStringLiteral("Saves the message as .sxmsg, or as raw bytes"),
                   [this] { saveAs(); });
    commands->addWidget(save_);
    commands->addSpacing(12);
    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("outputPort"));
    port_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    port_->setToolTip(QStringLiteral("The MIDI output Send uses"));
    portLabel->setBuddy(port_);
    // activated fires only on a user's pick, not on the programmatic changes in showPorts. If the
    // option reads back a different index, the pick did not take, and showPorts puts the combo
    // back in line with the stored option.
    connect(port_, &QComboBox::activated, this, guarded([this](int index) {
                options().set(optkey::MidiMessageEditorOutputPort, index);
                if (options().get(optkey::MidiMessageEditorOutputPort) != index)
                    showStatus("That MIDI port is not there any more.");
                showPorts();
            }));
    commands->addWidget(portLabel);
    commands->addWidget(port_);
    send_ = button(this, QStringLiteral("&Send"), QStringLiteral("send"),
                   QStringLiteral("Sends the message on the port beside it"), [this] { send(); });
    commands->addWidget(send_);
    commands->addSpacing(12);
    captureButton_ = new QPushButton(QStringLiteral("&Capture"), this);
    captureButton_->setObjectName(QStringLiteral("capture"));
    captureButton_->setCheckable(true);
    connect(captureButton_, &QPushButton::toggled, this,
            guarded([this](bool on) { setCapturing(on); }));
    commands->addWidget(captureButton_);
    autoTerminate_ = new QCheckBox(QStringLiteral("Auto-&terminate"), this);
    autoTerminate_->setObjectName(QStringLiteral("autoTerminate"));
    autoTerminate_->setToolTip(QStringLiteral(
        "Ends the capture with the first dump; otherwise every dump is added until you stop"));
    // The checkbox starts from the stored option, and any toggle writes straight back to it.
    autoTerminate_->setChecked(options().get(optkey::MidiMessageEditorAutoTerminateCapture) != 0);
    connect(autoTerminate_, &QCheckBox::toggled, this, [](bool on) {
        options().set(optkey::MidiMessageEditorAutoTerminateCapture, on ? 1 : 0);
    });
    commands->addWidget(autoTerminate_);
    commands->addStretch();
    layout->addLayout(commands);

    capture_.setFinished([this] {
        // Told from inside the input's delivery: the button follows after.
        postToMain([window = QPointer<MessageEditorWindow>(this)] {
            if (window) window->captureEnded();
        });
    });
    app.midiInput().input().addListener(capture_);
    // The options may change elsewhere too (Load Settings, the menu).
    const auto follow = [this](std::uint32_t key) {
        // The observer ids are kept so the destructor can remove each observer. Each callback is
        // posted to the main thread and does nothing once the window is gone.
        observers_.push_back(options().addObserver(key, [this](const OptionEntry&) {
            postToMain([window = QPointer<MessageEditorWindow>(this)] {
                if (window) window->showOptions();
            });
        }));
    };
    for (const std::uint32_t key : {optkey::MidiInputActive, optkey::MidiMessageEditorOutputPort,
                                    optkey::MidiMessageEditorAutoTerminateCapture})
        follow(key);
    // The combo is refilled once the lister has listed the ports.
    connect(lister_, &PortLister::finishedListing, this, [this] { showPorts(); });
}

// Removes what the constructor added, so neither options nor MIDI input call back into a destroyed
// window.
MessageEditorWindow::~MessageEditorWindow() {
    for (const Options::ObserverId id : observers_)
        options().removeObserver(id);
    app().midiInput().input().removeListener(capture_);
}

bool MessageEditorWindow::shows(const ChangeEvent& change) const {
    // A song-list change can change the current song and with it the message list.
    return change.what == ModelChange::MidiMessages || change.what == ModelChange::SongList;
}

void MessageEditorWindow::moduleChanged(const ChangeEvent& change) {
    // A capture fills the module it began in.
    if (change.what == ModelChange::Module && capture_.capturing()) setCapturing(false);
    // A different module invalidates the shown ref, so the hex view lets it go before ToolWindow
    // handles the change.
    if (change.what == ModelChange::Module) hex_->setMessage(std::nullopt);
    ToolWindow::moduleChanged(change);
}

std::optional<MessageRef> MessageEditorWindow::current() const {
    const Module& module = app().module();
    const Song& song = module.currentSong();
    // A song without messages has no current message, and every command that needs one does
    // nothing.
    if (song.midiMessages().empty()) return std::nullopt;
    return MessageRef{module.currentSongIndex(), song.currentMidiMessage()};
}

void MessageEditorWindow::refresh() {
    const Song& song = app().module().currentSong();
    {
        // Signals stay blocked while rebuilding the list, so setting the current item does not
        // call choose() again.
        const QSignalBlocker quiet(list_);
        const int count = static_cast<int>(song.midiMessages().count());
        // Existing items are reused, and only the surplus is removed or the shortfall added.
        while (list_->topLevelItemCount() > count)
            delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
        while (list_->topLevelItemCount() < count)
            list_->addTopLevelItem(new QTreeWidgetItem);
        for (int index = 0; index < count; ++index) {
            const MidiMessage& message = *song.midiMessages().get(static_cast<std::size_t>(index));
            QTreeWidgetItem* item = list_->topLevelItem(index);
            // Two uppercase hex digits, so index 10 shows as "0A".
            item->setText(0, QStringLiteral("%1").arg(index, 2, 16, QLatin1Char('0')).toUpper());
            item->setText(1, message.name().empty() ? QStringLiteral("<unnamed>")
                                                    : fromModel(message.name()));
            item->setText(2, QString::number(message.length()));
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        }
        // A stored index past the end selects the last row: current 5 with 3 messages selects row
        // 2.
        if (count > 0)
            list_->setCurrentItem(list_->topLevelItem(
                static_cast<int>(std::min<std::size_t>(song.currentMidiMessage(), count - 1))));
    }
    const auto ref = current();
    const MidiMessage* message = ref ? findMessage(app().module(), *ref) : nullptr;
    // The name is not overwritten while the user is typing in it, except when there is no message
    // to name.
    if (!name_->hasFocus() || message == nullptr) {
        const QSignalBlocker quiet(name_);
        name_->setText(message != nullptr ? fromModel(message->name()) : QString());
    }
    hex_->setMessage(ref);
    updateStates();
}

void MessageEditorWindow::updateStates() {
    const bool hasMessage = current().has_value();
    delete_->setEnabled(hasMessage);
    save_->setEnabled(hasMessage);
    name_->setEnabled(hasMessage);
    // Send also needs at least one MIDI output device.
    send_->setEnabled(hasMessage && !app().midi().deviceNames().empty());
    const bool wanted = options().get(optkey::MidiInputActive) != 0;
    const bool inputOn = wanted && app().midiInput().input().openDevice().has_value();
    // The capture button stays enabled during a capture so it can stop it, even after input goes
    // away.
    captureButton_->setEnabled(inputOn || capture_.capturing());
    captureButton_->setToolTip(
        inputOn  ? QStringLiteral("Takes the next system-exclusive dump from MIDI input as a new "
                                   "message")
        : wanted ? QStringLiteral("The MIDI input port could not be opened: choose another in "
                                  "MIDI Settings")
                 : QStringLiteral("Switch MIDI Input Active on (MIDI menu) to capture dumps"));
    showCaretInfo();
}

void MessageEditorWindow::showCaretInfo() {
    // During a capture the line shows its progress instead of the caret.
    if (capture_.capturing()) {
        info_->setText(
            capture_.captured().empty()
                ? QStringLiteral("Waiting for a system-exclusive dump from MIDI input...")
                : QStringLiteral("Capturing: %1 bytes so far.").arg(capture_.captured().size()));
        return;
    }
    const std::uint32_t length = hex_->length();
    if (!current()) {
        info_->clear();
        return;
    }
    const HexEditor& editor = hex_->editor();
    const QString mode =
        editor.insertMode() ? QStringLiteral("Insert") : QStringLiteral("Overwrite");
    const auto offset = [](std::uint32_t at) {
        // Six uppercase hex digits, so 26 shows as "00001A".
        return QStringLiteral("%1").arg(at, 6, 16, QLatin1Char('0')).toUpper();
    };
    QString where;
    if (const auto selected = editor.selection())
        where = QStringLiteral("%1 bytes selected from %2")
                    .arg(selected->end - selected->first)
                    .arg(offset(selected->first));
    else if (editor.caret() >= length)
        where = QStringLiteral("End");
    else
        where = QStringLiteral("Byte %1 (%2)").arg(offset(editor.caret())).arg(editor.caret());
    // For example "Byte 00001A (26) of 40 bytes · Overwrite (Insert key)".
    info_->setText(
        QStringLiteral("%1 of %2 bytes  \u00b7  %3 (Insert key)").arg(where).arg(length).arg(mode));
}

void MessageEditorWindow::choose(int index) {
    if (index < 0) return;
    // The current message is set on the live module directly, not through an edit operation.
    app().liveModule().currentSong().setCurrentMidiMessage(static_cast<std::size_t>(index));
    refresh();
}

void MessageEditorWindow::rename() {
    const auto ref = current();
    if (!ref) return;
    // Runs when the name field's editing finishes, with the field's text as the new name.
    app().editor().perform(makeMessageRename(app().module(), *ref, name_->text().toStdString()));
}

void MessageEditorWindow::newMessage() {
    const Module& module = app().module();
    const std::size_t song = module.currentSongIndex();
    // A full song throws SX_Error_Misc instead of adding a message. The button runs this action
    // through guarded().
    if (!songHasRoomForMessage(module, song)) throw SX_Error_Misc(kSongMessagesFullText);
    auto message = std::make_unique<MidiMessage>();
    message->assign(kNewMessageBytes);
    message->setName("New Message");
    // Inserts at the current count, after the last message.
    app().editor().perform(makeMessageInsertion(module, song,
                                                module.currentSong().midiMessages().count(),
                                                std::move(message), "New MIDI Message"));
    hex_->setFocus();
}

void MessageEditorWindow::deleteMessage() {
    if (const auto ref = current())
        app().editor().perform(makeMessageRemoval(app().module(), *ref));
}

void MessageEditorWindow::load() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load MIDI Message"),
                                                      folder_, kLoadFilters);
    if (path.isEmpty()) return;
    // folder_ is shared by loading and saving in this window and starts each next dialog there.
    folder_ = QFileInfo(path).absolutePath();
    if (loadMessageIntoSong(app().editor(), path.toStdString()))
        showStatus("Loaded " + QFileInfo(path).fileName().toStdString() + ".");
}

void MessageEditorWindow::saveAs() {
    const auto ref = current();
    if (!ref) return;
    const MidiMessage& message = *findMessage(app().module(), *ref);
    QString start = folder_;
    // The dialog opens on the proposed file name in folder_ when there is one; otherwise it opens
    // on the folder.
    if (const std::string proposed = proposedMessageFileName(message); !proposed.empty())
        start = QDir(folder_).filePath(fromModel(proposed));
    QString filter = kSaveFilter;
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save MIDI Message As"), start,
                                     kSaveFilter + QStringLiteral(";;") + kRawFilter, &filter);
    if (path.isEmpty()) return;
    // Raw output is chosen only by the filter the user picked in the dialog.
    const bool raw = filter == kRawFilter;
    // A suffix is added only when none was typed, so "dump" under the raw filter becomes
    // "dump.syx".
    if (QFileInfo(path).suffix().isEmpty())
        path += raw ? QStringLiteral(".syx") : QStringLiteral(".sxmsg");
    folder_ = QFileInfo(path).absolutePath();
    saveMessageFile(message, path.toStdString(), raw);
    showStatus("Saved " + QFileInfo(path).fileName().toStdString() + ".");
}

void MessageEditorWindow::send() {
    const auto ref = current();
    if (!ref) return;
    MidiMessage& message = *findMessage(app().module(), *ref);
    MidiOutput& midi = app().midi();
    // The port is the stored option, which may name a port that is no longer in the list.
    const auto port =
        static_cast<std::uint32_t>(options().get(optkey::MidiMessageEditorOutputPort));
    switch (sendStoredMessage(midi, port, message)) {
    case MessageSendResult::Sent: {
        // An index past the device list leaves the port name empty in the status.
        const std::string name = port < midi.deviceNames().size() ? midi.deviceNames()[port] : "";
        showStatus("Sent " + std::to_string(message.length()) + " bytes to " + name + ".");
        break;
    }
    case MessageSendResult::PortClosed:
        // A closed port gets a different message when MIDI Active itself is off.
        showStatus(midi.midiActive()
                       ? std::string(kMessagePortClosedText)
                       : std::string("MIDI message not sent: MIDI Active is off (MIDI menu)."));
        break;
    case MessageSendResult::NoFreeSlot:
        showStatus(kMessageNoSlotText);
        break;
    case MessageSendResult::Empty:
        break;
    }
}

void MessageEditorWindow::setCapturing(bool on) {
    if (on == capture_.capturing()) return;
    if (on) {
        // start fails when the song has no room for another message. The button is then unchecked
        // with its signals blocked, so toggled does not call back in.
        if (!capture_.start(options().get(optkey::MidiMessageEditorAutoTerminateCapture) != 0)) {
            showStatus(kSongMessagesFullText);
            const QSignalBlocker quiet(captureButton_);
            captureButton_->setChecked(false);
            return;
        }
        // When capture starts other than from the button, the button is checked here too, without
        // signalling again.
        const QSignalBlocker quiet(captureButton_);
        captureButton_->setChecked(true);
        captureButton_->setText(QStringLiteral("Stop &Capture"));
    } else {
        // A stop from the button ends the same way as an automatic end, through captureEnded.
        capture_.stop();
        captureEnded();
    }
    updateStates();
}

void MessageEditorWindow::captureEnded() {
    {
        const QSignalBlocker quiet(captureButton_);
        captureButton_->setChecked(false);
        captureButton_->setText(QStringLiteral("&Capture"));
    }
    // A capture that got no bytes is reported as nothing captured.
    const std::size_t bytes = capture_.captured().size();
    showStatus(bytes == 0 ? std::string("Nothing was captured.")
                          : "Captured " + std::to_string(bytes) + " bytes.");
    updateStates();
}

void MessageEditorWindow::showPorts() {
    const QSignalBlocker quiet(port_);
    port_->clear();
    const auto& names = app().midi().deviceNames();
    for (const std::string& name : names)
        port_->addItem(fromModel(name));
    if (names.empty())
        port_->addItem(lister_->listing() ? QStringLiteral("Listing MIDI ports...")
                                          : QStringLiteral("(no MIDI output)"));
    port_->setEnabled(!names.empty());
    // The stored index is clamped into the combo: option 5 with 3 ports shows port 2, and with
    // only the placeholder it shows 0.
    port_->setCurrentIndex(
        std::clamp(options().get(optkey::MidiMessageEditorOutputPort), 0, port_->count() - 1));
    updateStates();
}

void MessageEditorWindow::showOptions() {
    {
        const QSignalBlocker quiet(autoTerminate_);
        autoTerminate_->setChecked(options().get(optkey::MidiMessageEditorAutoTerminateCapture) !=
                                   0);
    }
    showPorts(); // and the states that follow MIDI input
}

void MessageEditorWindow::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    // Options and ports may have changed while the window was hidden, so each show reads them
    // again and lists the ports afresh.
    showOptions();
    lister_->list();
}

void MessageEditorWindow::hideEvent(QHideEvent* event) {
    // Nothing captures behind the user's back.
    if (capture_.capturing()) setCapturing(false);
    ToolWindow::hideEvent(event);
}

void MessageEditorWindow::keyPressEvent(QKeyEvent* event) {
    // Undo and Redo reach the app's editor even when the list or the name field has focus.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        guardedCall([&] {
            if (event->matches(QKeySequence::Undo))
                app().editor().undo();
            else
                app().editor().redo();
        });
        return;
    }
    ToolWindow::keyPressEvent(event);
}

} // namespace sx::ui
