// "MIDI Settings": where GM messages and instruments without a port go,
// what MIDI output sends besides notes, and the MIDI input port that enters
// notes and captures dumps. The ports are listed afresh each time the
// dialog opens, off the main thread.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "ui/application.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/midi/midi_windows.h"
#include "ui/midi/port_lister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// The text of an empty port list while a listing is still running; fill() shows it instead of the
// list's "no port" text when its listing flag is set.
const QString kListing = QStringLiteral("Listing MIDI ports...");

class MidiSettingsDialog final : public SettingsDialog {
public:
    // The dialog is built in three parts: the output group, the input group, then the dialog's
    // buttons. The first showPorts() fills the lists from whatever the lister holds at this point,
    // which can still be nothing.
    MidiSettingsDialog(SonorixApp& app, QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("MIDI Settings"), mainWindow),
          lister_(new PortLister(app, this)) {
        auto* layout = new QVBoxLayout(this);

        auto* output = new QGroupBox(QStringLiteral("MIDI Output"), this);
        auto* outputForm = new QFormLayout(output);
        gmPort_ = portList(output, QStringLiteral("gmPort"),
                           QStringLiteral("Receives \"GM System On\" and \"Off\", and every "
                                          "MIDI instrument under Use MIDI Mapper"));
        outputForm->addRow(QStringLiteral("&GM Port:"), gmPort_);
        oldPort_ = portList(output, QStringLiteral("oldPort"),
                            QStringLiteral("Plays MIDI instruments whose port is not there"));
        outputForm->addRow(QStringLiteral("&Old Port:"), oldPort_);
        auto* sync = new QComboBox(output);
        sync->setObjectName(QStringLiteral("sendSync"));
        sync->addItems({QStringLiteral("No Sync"), QStringLiteral("Timing Clock Only"),
                        QStringLiteral("Clock/Start/Stop/Cont")});
        bindList(sync, optkey::MidiSendSync);
        outputForm->addRow(QStringLiteral("Send S&ync:"), sync);
        check(outputForm, QStringLiteral("&Running Status"), optkey::MidiRunningStatus);
        check(outputForm, QStringLiteral("Active &Sensing"), optkey::MidiActiveSensing);
        check(outputForm, QStringLiteral("&Kill Notes by All Notes Off"),
              optkey::MidiKillNotesByAllNotesOff);
        check(outputForm, QStringLiteral("&Automatic GM System On"),
              optkey::MidiAutomaticGmSystemOn);
        check(outputForm, QStringLiteral("Set Instrument &Name to Patch Name"),
              optkey::MidiSetInstrumentNameToPatchName);
        layout->addWidget(output);

        auto* input = new QGroupBox(QStringLiteral("MIDI Input"), this);
        auto* inputForm = new QFormLayout(input);
        check(inputForm, QStringLiteral("MIDI &Input Active"), optkey::MidiInputActive);
        inputPort_ = new QComboBox(input);
        inputPort_->setObjectName(QStringLiteral("inputPort"));
        inputPort_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        inputPort_->setToolTip(QStringLiteral("The keyboard that enters notes in the tracker, "
                                              "and where the message editor captures dumps"));
        bindList(inputPort_, optkey::MidiInputPort);
        inputForm->addRow(QStringLiteral("In&put Port:"), inputPort_);
        check(inputForm, QStringLiteral("&Velocity as Volume Command"),
              optkey::MidiInputVelocityAsVolume);
        layout->addWidget(input);
        layout->addWidget(makeButtons());

        // Connected before showEvent() ever starts a listing, so every listing that finishes fills
        // the lists again.
        connect(lister_, &PortLister::finishedListing, this, [this] { showPorts(); });
        showPorts();
    }

protected:
    // Devices come and go: they are listed each time the dialog opens.
    void showEvent(QShowEvent* event) override {
        // showPorts() right after list() shows the lister's current state, often the "Listing"
        // text. The finishedListing connection made in the constructor fills the lists again once
        // the listing ends.
        SettingsDialog::showEvent(event);
        lister_->list();
        showPorts();
    }

private:
    QComboBox* portList(QWidget* parent, const QString& name, const QString& tip) {
        auto* list = new QComboBox(parent);
        list->setObjectName(name);
        list->setToolTip(tip);
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The key is chosen by object name: any name other than "gmPort" binds the Old Port
        // option. The two calls in the constructor pass only these two names.
        const std::uint32_t key =
            name == QLatin1String("gmPort") ? optkey::MidiGmPort : optkey::MidiOldPort;
        // The setter writes the option and reads it back. A stored value that differs from the one
        // chosen means the port was refused, and the throw carries that message out of the setter.
        bindList(list, key, [key](std::int32_t value) {
            options().set(key, value, true);
            // The options refuse a port that is not there (any more).
            if (options().get(key) != value)
                throw SetValInvalidRange("That MIDI port is not there any more.");
        });
        return list;
    }

    void check(QFormLayout* form, const QString& text, std::uint32_t key) {
        auto* box = new QCheckBox(text, this);
        form->addRow(box);
        bindCheck(box, key);
    }

    static void fill(QComboBox* list, const std::vector<std::string>& names, bool listing,
                     const QString& none) {
        // The blocker silences the list while it is cleared and refilled, so none of the index
        // changes this makes reach the bound option.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const std::string& name : names)
            list->addItem(QString::fromStdString(name));
        // An empty list gets one item and is disabled. With no outputs it shows "Listing MIDI
        // ports..." while a listing runs, and "(no MIDI output)" once it has ended.
        if (names.empty()) list->addItem(listing ? kListing : none);
        list->setEnabled(!names.empty());
    }

    void showPorts() {
        const bool listing = lister_->listing();
        const PortLists& lists = lister_->lists();
        fill(gmPort_, lists.outputs, listing, QStringLiteral("(no MIDI output)"));
        fill(oldPort_, lists.outputs, listing, QStringLiteral("(no MIDI output)"));
        // The input list is known once a listing has finished.
        fill(inputPort_, lists.inputs, !lister_->listed(), QStringLiteral("(no MIDI input)"));
        // Clearing a list loses its selection, so each of the three controls is set again from its
        // option value.
        for (const std::uint32_t key :
             {optkey::MidiGmPort, optkey::MidiOldPort, optkey::MidiInputPort})
            refreshControl(key);
    }

    PortLister* lister_;
    QComboBox* gmPort_ = nullptr;
    QComboBox* oldPort_ = nullptr;
    QComboBox* inputPort_ = nullptr;
};

} // namespace

// The dialog's class is private to this file; callers get it only as a SettingsDialog.
SettingsDialog* makeMidiSettingsDialog(SonorixApp& app, QWidget* mainWindow) {
    return new MidiSettingsDialog(app, mainWindow);
}

} // namespace sx::ui
