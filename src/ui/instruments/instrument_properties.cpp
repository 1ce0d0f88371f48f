// "Instrument Properties": every field of the current instrument slot with
// its range, the MIDI routing (channel, preset, bank, port) with the patch
// name it plays, and what the slot holds.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/envelope_edits.h"
#include "edit/instrument_edits.h"
#include "midi/output/midi_output.h"
#include "midi/patch_names/instrument_patch_name.h"
#include "model/module.h"
#include "plugin_editing/plugin_search.h"
#include "plugin_editing/plugin_steps.h"
#include "plugins/plugin_catalog.h"
#include "samples/sample_file.h"
#include "shell/instrument_info.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/instruments/envelope_editor.h"
#include "ui/instruments/instrument_windows.h"
#include "ui/plugins/catalog_loader.h"
#include "ui/plugins/plugin_windows.h"
#include "ui/sample_editor/waveform_preview.h"
#include "ui/song/model_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace sx::ui {

namespace {

// The upper bound of the Channel spin box, whose 0 shows "Off". Refresh clamps the stored channel
// to it, so a stored 20 shows as 16.
constexpr int kMaxMidiChannel = 16;
constexpr int kMaxPreset = 128;
// The Bank spin box's upper bound. Refresh clamps the stored bank to it before showing it.
constexpr int kMaxBank = 16383;
// The Default Rate spin box's upper bound. Its 0 shows "22050 Hz (default)", and refresh clamps
// larger stored rates to this value.
constexpr int kMaxDefaultRate = 200000;

// Shows the current instrument slot of the module. Every control's handler wraps its change in an
// edit passed to perform(), and refresh() rewrites every control from the module, so the widgets
// never hold state of their own.
class InstrumentPropertiesDialog final : public ModelDialog {
public:
    InstrumentPropertiesDialog(SonorixApp& app, QWidget* mainWindow)
        : ModelDialog(QStringLiteral("Instrument Properties"), app, mainWindow) {
        auto* layout = new QVBoxLayout(this);
        // Choosing a slot only moves the module's selection and makes no edit. The dialog follows
        // because shows() accepts InstrumentSelection changes.
        slot_ = choice({}, [this](int slot) { liveModule().selectInstrument(slot); });
        slot_->setObjectName(QStringLiteral("slot"));
        // The items start blank; refresh() fills their texts. Item index equals slot number, for
        // all Module::kSlots slots.
        for (int slot = 0; slot < Module::kSlots; ++slot)
            slot_->addItem(QString());
        layout->addWidget(slot_);
        info_ = new QLabel(this);
        info_->setObjectName(QStringLiteral("info"));
        layout->addWidget(info_);
        preview_ = new WaveformPreview(app, this);
        layout->addWidget(preview_);

        // Two pages keep the dialog short enough for a laptop screen.
        auto* pages = new QTabWidget(this);
        pages->setObjectName(QStringLiteral("pages"));
        auto* general = new QWidget(pages);
        auto* columns = new QHBoxLayout(general);
        auto* sound = new QGroupBox(QStringLiteral("Sound"), this);
        auto* soundForm = new QFormLayout(sound);
        // The length is capped at the model's name limit. The rename passes no merge key, so each
        // accepted text makes its own undo step.
        name_ =
            textField(static_cast<int>(Instrument::kMaxNameLength), [this](const QString& text) {
                const std::string name = text.toStdString();
                change("Rename Instrument", [&](Instrument& i) { i.setName(name); });
            });
        name_->setObjectName(QStringLiteral("name"));
        soundForm->addRow(QStringLiteral("Name:"), name_);
        // A plugin instrument: the slot's notes and MIDI commands go to an
        // LV2 instrument instead of its sample, synthsound or MIDI channel.
        plugin_ = choice({}, [this](int index) { choosePlugin(index); });
        plugin_->setObjectName(QStringLiteral("plugin"));
        plugin_->setToolTip(QStringLiteral("An LV2 instrument that plays this slot's notes"));
        // slot() is read when the button is clicked, so the parameters opened are those of
        // whichever slot is current then, at plugin index 0.
        pluginParameters_ = button(QStringLiteral("Parameters..."), [this] {
            openPluginParameters(this, PluginPlace::instrument(slot()), 0);
        });
        pluginParameters_->setObjectName(QStringLiteral("pluginParameters"));
        auto* pluginRow = new QHBoxLayout;
        pluginRow->addWidget(plugin_, 1);
        pluginRow->addWidget(pluginParameters_);
        soundForm->addRow(QStringLiteral("Plugin:"), pluginRow);
        // A finished catalog scan can add or remove instrument plugins, so a visible dialog
        // rebuilds its plugin list at once.
        connect(&CatalogLoader::instance(), &CatalogLoader::scanned, this, [this] {
            if (isVisible()) refresh();
        });
        volume_ = field(0, 127, "Volume", [](Instrument& i, int v) { i.setVolume(v); });
        soundForm->addRow(QStringLiteral("Volume:"), volume_);
        transpose_ = field(-128, 127, "Transpose", [](Instrument& i, int v) { i.setTranspose(v); });
        soundForm->addRow(QStringLiteral("Transpose:"), transpose_);
        finetune_ = field(-8, 7, "Finetune", [](Instrument& i, int v) { i.setFinetune(v); });
        soundForm->addRow(QStringLiteral("Finetune:"), finetune_);
        // The spin box holds an int, so the value is cast to the model's unsigned rate. The range
        // starts at 0, so the cast never wraps.
        rate_ = field(0, kMaxDefaultRate, "Default Rate", [](Instrument& i, int v) {
            i.setDefaultFrequency(static_cast<std::uint32_t>(v));
        });
        rate_->setSuffix(QStringLiteral(" Hz"));
        rate_->setSpecialValueText(QStringLiteral("22050 Hz (default)"));
        soundForm->addRow(QStringLiteral("Default Rate:"), rate_);
        hold_ = field(0, 128, "Hold", [](Instrument& i, int v) { i.setHold(v); });
        soundForm->addRow(QStringLiteral("Hold:"), hold_);
        decay_ = field(0, 128, "Decay", [](Instrument& i, int v) { i.setDecay(v); });
        soundForm->addRow(QStringLiteral("Decay:"), decay_);
        disabled_ = flag(QStringLiteral("Disabled (plays no notes)"), instflag::Disabled);
        soundForm->addRow(disabled_);
        columns->addWidget(sound);

        auto* right = new QVBoxLayout;
        auto* loop = new QGroupBox(QStringLiteral("Loop"), this);
        auto* loopForm = new QFormLayout(loop);
        // The handler gets the sample's frame count, or nullopt when the slot has no sample data,
        // so the checked setter can bound the new start by it.
        loopStart_ = spin(0, std::numeric_limits<int>::max(), [this](int start) {
            changeLoop("Loop Start", [start](Instrument& i, std::optional<std::uint32_t> frames) {
                setCheckedLoopStart(i, frames, static_cast<std::uint32_t>(start), false);
            });
        });
        loopStart_->setObjectName(QStringLiteral("loopStart"));
        loopForm->addRow(QStringLiteral("Loop Start:"), loopStart_);
        loopLength_ = spin(0, std::numeric_limits<int>::max(), [this](int length) {
            changeLoop("Loop Length", [length](Instrument& i, std::optional<std::uint32_t> frames) {
                setCheckedLoopLength(i, frames, static_cast<std::uint32_t>(length));
            });
        });
        loopLength_->setObjectName(QStringLiteral("loopLength"));
        loopForm->addRow(QStringLiteral("Loop Length:"), loopLength_);
        // The whole-sample loop is taken when the stored length is under 4 frames. With length 0
        // on a 1000-frame sample, start 0 and length 1000 are set. With no sample,
        // frames.value_or(0) gives length 0.
        loopOn_ = check(QStringLiteral("Loop On"), [this](bool on) {
            changeLoop("Loop", [on](Instrument& i, std::optional<std::uint32_t> frames) {
                // A loop switched on without a length loops the whole sample.
                if (on && i.loopLength() < 4)
                    setCheckedLoop(i, frames, 0, frames.value_or(0), true);
                else
                    i.setFlag(instflag::Loop, on);
            });
        });
        loopForm->addRow(loopOn_);
        pingPong_ = flag(QStringLiteral("Ping-Pong"), instflag::PingPong);
        loopForm->addRow(pingPong_);
        right->addWidget(loop);

        auto* midi = new QGroupBox(QStringLiteral("MIDI"), this);
        auto* midiForm = new QFormLayout(midi);
        // Routing spin boxes go through changeRouting(), so the instrument's name may follow the
        // patch. Channel 0 reads "Off".
        channel_ = routing(0, kMaxMidiChannel, "MIDI Channel", [](Instrument& i, int v) {
            i.setMidiChannel(static_cast<std::uint32_t>(v));
        });
        channel_->setSpecialValueText(QStringLiteral("Off"));
        midiForm->addRow(QStringLiteral("Channel:"), channel_);
        // Preset 0 shows "None". A plugin instrument also uses this value, as its program.
        preset_ = routing(0, kMaxPreset, "MIDI Preset", [](Instrument& i, int v) {
            i.setMidiPreset(static_cast<std::uint32_t>(v));
        });
        preset_->setSpecialValueText(QStringLiteral("None"));
        midiForm->addRow(QStringLiteral("Preset:"), preset_);
        bank_ = routing(0, kMaxBank, "MIDI Bank",
                        [](Instrument& i, int v) { i.setMidiBank(static_cast<std::uint32_t>(v)); });
        midiForm->addRow(QStringLiteral("Bank:"), bank_);
        // A combo box reports index -1 when it has no current item. Cast to unsigned, that would
        // wrap, so it is raised to port 0 first.
        port_ = choice({}, [this](int port) {
            changeRouting("MIDI Port", [port](Instrument& i) {
                i.setMidiPort(static_cast<std::uint32_t>(std::max(port, 0)));
            });
        });
        midiForm->addRow(QStringLiteral("Port:"), port_);
        // The label shows the patch name the routing selects, or "-" when none is found.
        patch_ = new QLabel(this);
        patch_->setObjectName(QStringLiteral("patch"));
        midiForm->addRow(QStringLiteral("Patch:"), patch_);
        noteOff_ = flag(QStringLiteral("No Note-Off"), instflag::NoMidiNoteOff);
        midiForm->addRow(noteOff_);
        right->addWidget(midi);
        columns->addLayout(right);
        pages->addTab(general, QStringLiteral("Instrument"));
        auto* envelopePage = new QWidget(pages);
        auto* envelopeLayout = new QVBoxLayout(envelopePage);
        // Envelope changes use the same undo path as the other controls. A non-empty merge key
        // gets the slot number appended, so edits in different slots never merge. Afterwards the
        // dialog refreshes directly.
        envelopes_ =
            new EnvelopeEditor(envelopePage, [this](const std::string& name, const auto& change,
                                                    const std::string& mergeKey) {
                perform(makeEnvelopeEdit(name, module(), slot(), change,
                                         mergeKey.empty() ? mergeKey
                                                          : mergeKey + std::to_string(slot())));
                refresh();
            });
        envelopeLayout->addWidget(envelopes_);
        pages->addTab(envelopePage, QStringLiteral("Envelopes"));
        layout->addWidget(pages, 1);
        layout->addWidget(closeButton());
    }

    // Reads everything from the module on each call, top to bottom. The plugin list comes last,
    // since it rebuilds its combo box from the catalog.
    void refresh() override {
        const Module& m = module();
        // Slot labels are rebuilt on every refresh, because a rename or load in any slot changes
        // its text.
        for (int slot = 0; slot < Module::kSlots; ++slot)
            slot_->setItemText(slot, fromModelText(instrumentBoxText(m, slot)));
        const int slot = m.currentInstrument();
        showChoice(slot_, slot);
        const Instrument& i = m.instrument(slot);
        MidiOutput& midi = app().midi();
        // The info line gets the port the MIDI output resolves for this instrument, not the raw
        // stored value.
        info_->setText(fromModelText(instrumentInfoText(m, slot, midi.portOf(i))));
        preview_->showSlot(slot);
        showText(name_, fromModelText(i.name()));
        showValue(volume_, static_cast<int>(i.volume()));
        showValue(transpose_, i.transpose());
        showValue(finetune_, i.finetune());
        // A stored rate above 200000 shows as 200000. The spin box could not hold it.
        showValue(rate_,
                  static_cast<int>(std::min<std::uint32_t>(i.defaultFrequency(), kMaxDefaultRate)));
        showValue(hold_, i.hold());
        showValue(decay_, i.decay());
        showChecked(disabled_, i.flag(instflag::Disabled));
        const SampleData* data = m.sampleData(slot);
        // Loop controls only make sense for a slot that holds a sample and has kind Sample.
        // Synthsounds, MIDI and plugin slots grey them out.
        const bool sample = data != nullptr && m.kind(slot) == InstrumentKind::Sample;
        for (QWidget* loopControl :
             {static_cast<QWidget*>(loopStart_), static_cast<QWidget*>(loopLength_),
              static_cast<QWidget*>(loopOn_), static_cast<QWidget*>(pingPong_)})
            loopControl->setEnabled(sample);
        // Loop positions are unsigned 32-bit but the spin box holds an int. A stored 3,000,000,000
        // shows as 2147483647.
        showValue(loopStart_, static_cast<int>(std::min<std::uint32_t>(i.loopStart(), INT32_MAX)));
        showValue(loopLength_,
                  static_cast<int>(std::min<std::uint32_t>(i.loopLength(), INT32_MAX)));
        showChecked(loopOn_, i.flag(instflag::Loop));
        showChecked(pingPong_, i.flag(instflag::PingPong));

        // Each routing value is clamped to its spin box range, e.g. a stored preset of 200 shows
        // as 128.
        showValue(channel_,
                  static_cast<int>(std::min<std::uint32_t>(i.midiChannel(), kMaxMidiChannel)));
        showValue(preset_, static_cast<int>(std::min<std::uint32_t>(i.midiPreset(), kMaxPreset)));
        showValue(bank_, static_cast<int>(std::min<std::uint32_t>(i.midiBank(), kMaxBank)));
        {
            // Clearing and refilling the combo box would fire port_'s handler and make routing
            // edits. The blocker keeps the rebuild silent.
            const QSignalBlocker quiet(port_);
            port_->clear();
            for (const std::string& device : midi.deviceNames())
                port_->addItem(fromModelText(device));
            // The placeholder keeps the combo box from ever being empty. The current index is
            // clamped to the last item, so a port beyond the listed devices shows as the last
            // device, and with no devices the placeholder is chosen.
            if (port_->count() == 0) port_->addItem(QStringLiteral("(no MIDI output)"));
            port_->setCurrentIndex(static_cast<int>(std::min<std::uint32_t>(
                midi.portOf(i), static_cast<std::uint32_t>(port_->count() - 1))));
        }
        showChecked(noteOff_, i.flag(instflag::NoMidiNoteOff));
        const std::string patch =
            instrumentPatchName(patchNameSet(), midi.deviceNames(), midi.portOf(i), i);
        patch_->setText(patch.empty() ? QStringLiteral("-") : fromModelText(patch));
        // Envelopes shape what the mixer plays: not MIDI notes, nor a plugin's.
        envelopes_->showEnvelopes(i.envelopes(), data != nullptr && !i.isMidi() && !i.isPlugin());
        // Port and No Note-Off concern MIDI output only, so they are enabled only for MIDI
        // instruments.
        for (QWidget* midiControl : {static_cast<QWidget*>(port_), static_cast<QWidget*>(noteOff_)})
            midiControl->setEnabled(i.isMidi());
        // A plugin instrument takes the preset and bank as program and bank.
        for (QWidget* programControl :
             {static_cast<QWidget*>(preset_), static_cast<QWidget*>(bank_)})
            programControl->setEnabled(i.isMidi() || i.isPlugin());
        showPlugins(i);
    }

protected:
    // Only instrument edits and slot selection changes make this dialog refresh.
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::Instrument ||
               change.what == ModelChange::InstrumentSelection;
    }

private:
    // Read fresh on every call, so each handler acts on the slot that is current when it fires.
    [[nodiscard]] int slot() const { return module().currentInstrument(); }

    // The instrument plugins to choose from: none first, then every
    // installed instrument (refused ones greyed, not to be chosen), and the
    // slot's own plugin when it is not installed.
    void showPlugins(const Instrument& instrument) {
        // catalog() may be null. Then the list holds only None and, if set, the slot's own plugin.
        const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
        const std::string current = instrument.plugin() ? instrument.plugin()->uri : std::string();
        // Rebuilding the list would call choosePlugin(), which performs edits. The blocker stops
        // that.
        const QSignalBlocker quiet(plugin_);
        plugin_->clear();
        // Empty item data marks None; choosePlugin() treats an empty URI as removal.
        plugin_->addItem(QStringLiteral("None (sample, synthsound or MIDI)"), QString());
        // Row 0 is None, so shown == 0 means the slot's plugin was not found in the catalog.
        int shown = 0;
        auto* items = qobject_cast<QStandardItemModel*>(plugin_->model());
        if (catalog != nullptr) {
            for (const plugins::PluginInfo* info : plugin_editing::findPlugins(
                     catalog->plugins(), {}, plugins::PluginKind::Instrument)) {
                const std::string note = plugin_editing::refusalNote(*info);
                plugin_->addItem(
                    fromModelText(note.empty() ? info->name : info->name + " (" + note + ")"),
                    fromModelText(info->uri));
                const int row = plugin_->count() - 1;
                plugin_->setItemData(row, fromModelText(info->uri), Qt::ToolTipRole);
                // A refused plugin stays listed with its refusal note but cannot be picked.
                // choosePlugin() also checks placement refusal itself.
                if (!note.empty() && items != nullptr) items->item(row)->setEnabled(false);
                if (info->uri == current) shown = row;
            }
        }
        // The slot's plugin is missing from the list, so it is appended under its URI. It is
        // marked "(not installed)" only when a catalog exists to judge that.
        if (!current.empty() && shown == 0) {
            plugin_->addItem(
                fromModelText(current + (catalog != nullptr ? " (not installed)" : "")),
                fromModelText(current));
            shown = plugin_->count() - 1;
        }
        plugin_->setCurrentIndex(shown);
        pluginParameters_->setEnabled(instrument.isPlugin());
    }

    // Maps the chosen row to its URI. None removes plugin 0 of the slot's instrument place.
    // Otherwise the plugin is set only when the catalog knows the URI and allows it in an
    // instrument place; in any other case nothing is performed.
    void choosePlugin(int index) {
        const QString uri = plugin_->itemData(index).toString();
        if (uri.isEmpty()) {
            perform(makePluginRemove(module(), PluginPlace::instrument(slot()), 0));
            return;
        }
        const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
        const plugins::PluginInfo* info =
            catalog != nullptr ? catalog->find(uri.toStdString()) : nullptr;
        if (info != nullptr &&
            plugin_editing::placementRefusal(*info, PluginPlace::Kind::Instrument).empty())
            perform(plugin_editing::makePluginInstrument(module(), slot(), *info));
    }
    // A non-empty merge key gets the current slot appended, so "Volume" on slot 3 becomes
    // "Volume3" and never merges with slot 4. An empty key stays empty.
    void change(std::string name, const std::function<void(Instrument&)>& change,
                std::string mergeKey = {}) {
        if (!mergeKey.empty()) mergeKey += std::to_string(slot());
        perform(makeInstrumentEdit(std::move(name), module(), slot(), change, std::move(mergeKey)));
    }
    // A number field; the arrows' steps are one undo step.
    QSpinBox* field(int minimum, int maximum, const char* name,
                    std::function<void(Instrument&, int)> set) {
        // The field's undo name is also its merge key.
        return spin(minimum, maximum, [this, name, set = std::move(set)](int value) {
            change(
                name, [&](Instrument& i) { set(i, value); }, name);
        });
    }
    // Every flag checkbox makes an undo step named "Instrument Flags", without a merge key.
    QCheckBox* flag(const QString& text, std::uint32_t bit) {
        return check(text, [this, bit](bool on) {
            change("Instrument Flags", [bit, on](Instrument& i) { i.setFlag(bit, on); });
        });
    }
    // Takes the sample's frame count once, before the edit is built. It is passed as nullopt when
    // the current slot has no sample data.
    void changeLoop(std::string name,
                    const std::function<void(Instrument&, std::optional<std::uint32_t>)>& change) {
        const SampleData* data = module().sampleData(slot());
        const std::optional<std::uint32_t> frames =
            data != nullptr ? std::optional<std::uint32_t>(data->length()) : std::nullopt;
        this->change(std::move(name), [&](Instrument& i) { change(i, frames); });
    }
    // MIDI routing: with "Set Instrument Name to Patch Name" the instrument
    // takes the name of the patch it now plays.
    void changeRouting(std::string name, const std::function<void(Instrument&)>& change) {
        // before refers to the instrument before the edit, so nameAfterRoutingChange() can compare
        // the old and the new routing.
        MidiOutput& midi = app().midi();
        const Instrument& before = module().instrument(slot());
        this->change(std::move(name), [&](Instrument& after) {
            change(after);
            // The option is read when the edit runs. When it is off, only the routing changes.
            if (options().get(optkey::MidiSetInstrumentNameToPatchName) == 0) return;
            if (const auto patch = nameAfterRoutingChange(patchNameSet(), midi.deviceNames(),
                                                          midi.portOf(after), before, after))
                after.setName(*patch);
        });
    }
    // Unlike field(), no merge key is passed, so each spin step on a routing value makes its own
    // undo step.
    QSpinBox* routing(int minimum, int maximum, const char* name,
                      std::function<void(Instrument&, int)> set) {
        return spin(minimum, maximum, [this, name, set = std::move(set)](int value) {
            changeRouting(name, [&](Instrument& i) { set(i, value); });
        });
    }

    // One item per slot; the index is the slot number.
    QComboBox* slot_ = nullptr;
    QLabel* info_ = nullptr;
    WaveformPreview* preview_ = nullptr;
    QLineEdit* name_ = nullptr;
    // Each item's data holds a plugin URI, or an empty string for None.
    QComboBox* plugin_ = nullptr;
    QPushButton* pluginParameters_ = nullptr;
    QSpinBox* volume_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QSpinBox* finetune_ = nullptr;
    QSpinBox* rate_ = nullptr;
    QSpinBox* hold_ = nullptr;
    QSpinBox* decay_ = nullptr;
    QCheckBox* disabled_ = nullptr;
    QSpinBox* loopStart_ = nullptr;
    QSpinBox* loopLength_ = nullptr;
    QCheckBox* loopOn_ = nullptr;
    QCheckBox* pingPong_ = nullptr;
    QSpinBox* channel_ = nullptr;
    QSpinBox* preset_ = nullptr;
    QSpinBox* bank_ = nullptr;
    // The item index is the MIDI port number passed to setMidiPort.
    QComboBox* port_ = nullptr;
    QLabel* patch_ = nullptr;
    QCheckBox* noteOff_ = nullptr;
    EnvelopeEditor* envelopes_ = nullptr;
};

} // namespace

// Hands out the dialog, whose class is only visible inside this file.
ModelDialog* makeInstrumentPropertiesDialog(SonorixApp& app, QWidget* mainWindow) {
    return new InstrumentPropertiesDialog(app, mainWindow);
}

} // namespace sx::ui
