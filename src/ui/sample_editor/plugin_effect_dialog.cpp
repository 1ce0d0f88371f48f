// The sample editor's Process > Plugin: an installed LV2 effect, its preset
// and control values, run over the selection (or the whole sample) as one
// undo step. The values stay with the dialog for another go.

#include "plugin_editing/plugin_search.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_presets.h"
#include "ui/guarded.h"
#include "ui/plugins/catalog_loader.h"
#include "ui/plugins/plugin_controls.h"
#include "ui/sample_editor/sample_dialog_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// settings_ is the one working copy. The effect list, the preset list and the controls are all
// redrawn from it, and Apply hands it to the prepared task. An empty uri means no effect is
// chosen.
class PluginEffectDialog final : public SampleEditorDialog {
public:
    explicit PluginEffectDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Plugin Effect"), SampleDialogKind::Plugin, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        effects_ = new QComboBox(this);
        effects_->setObjectName(QStringLiteral("effect"));
        effects_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // activated fires on user choices only, so fill()'s setCurrentIndex does not reach
        // chooseEffect.
        connect(effects_, &QComboBox::activated, this, [this] { chooseEffect(); });
        form->addRow(QStringLiteral("Effect:"), effects_);
        presets_ = new QComboBox(this);
        presets_->setObjectName(QStringLiteral("presets"));
        // The index counts the prompt row as 0, and choosePreset maps row i to preset i-1.
        connect(presets_, &QComboBox::activated, this, [this](int index) { choosePreset(index); });
        form->addRow(QStringLiteral("Preset:"), presets_);
        layout->addLayout(form);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        controls_ = new PluginControls(scroll);
        scroll->setWidget(controls_);
        connect(controls_, &PluginControls::changed, this,
                [this](const std::string& symbol, float value, std::uint64_t) {
                    settings_.setControl(symbol, value);
                    controls_->showValues(settings_);
                });
        layout->addWidget(scroll, 1);
        layout->addWidget(note(QStringLiteral("The effect runs over the selection (or the whole "
                                              "sample) at the instrument's rate; the sample keeps "
                                              "its length, so a tail past its end is cut."),
                               this));
        apply_ = commandButton(QStringLiteral("Apply Effect"), [this] {
            // Does nothing until an effect is chosen. Nothing here closes the dialog, so the same
            // settings remain for another run.
            if (!settings_.uri.empty()) window().runTask(samples().preparePluginEffect(settings_));
        });
        addFoot(layout, {apply_});
        // The dialog starts about 76 average characters wide and 22 lines tall.
        resize(fontMetrics().averageCharWidth() * 76, fontMetrics().lineSpacing() * 22);
        // fill() runs now for the catalog as it stands, possibly none yet, and again after each
        // scan.
        connect(&CatalogLoader::instance(), &CatalogLoader::scanned, this, [this] { fill(); });
        fill();
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        // Apply is disabled while no effect is chosen, whatever the base follow() did.
        if (apply_ != nullptr && settings_.uri.empty()) apply_->setEnabled(false);
    }

private:
    [[nodiscard]] const plugins::PluginInfo* effect() const {
        const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
        // Returns null without a catalog or when the chosen uri is not in it.
        return catalog != nullptr ? catalog->find(settings_.uri) : nullptr;
    }

    // The effects that take and give sound; the one used last stays chosen.
    void fill() {
        const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
        effects_->clear();
        // Only usable effects that process audio are listed. Each item carries its uri as data for
        // later lookups.
        if (catalog != nullptr)
            for (const plugins::PluginInfo& info : catalog->plugins())
                if (info.usable() && plugin_editing::processesAudio(info))
                    effects_->addItem(fromStd(info.name), fromStd(info.uri));
        if (effects_->count() == 0) {
            // With nothing to list, one disabled line says whether the scan is still pending or
            // found no effects. settings_ is emptied so Apply stays off.
            effects_->addItem(catalog == nullptr ? QStringLiteral("Looking for plugins...")
                                                 : QStringLiteral("No LV2 effects are installed"));
            effects_->setEnabled(false);
            settings_ = {};
        } else {
            // Nothing runs before the user has chosen.
            effects_->setEnabled(true);
            effects_->setPlaceholderText(QStringLiteral("Choose an effect..."));
            // Reselects the effect held in settings_ by its uri. If a rescan dropped it, findData
            // gives -1, the placeholder shows and settings_ is emptied.
            const int kept = effects_->findData(fromStd(settings_.uri));
            effects_->setCurrentIndex(kept);
            if (kept < 0) settings_ = {};
        }
        showEffect();
    }

    void chooseEffect() {
        const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
        const QString uri = effects_->currentData().toString();
        const plugins::PluginInfo* info =
            catalog != nullptr ? catalog->find(uri.toStdString()) : nullptr;
        if (info == nullptr) return;
        // Choosing the same effect again keeps its edited values; a different one starts from
        // newSettings' values.
        if (info->uri != settings_.uri) settings_ = plugins::newSettings(*info);
        showEffect();
    }

    void choosePreset(int index) {
        const plugins::PluginInfo* info = effect();
        // Row 0 is the prompt, so row 3 means presets[2]. The prompt row and out-of-range rows
        // return without change.
        if (info == nullptr || index <= 0 || static_cast<std::size_t>(index) > info->presets.size())
            return;
        guardedCall([&] {
            settings_ = plugins::withPreset(settings_,
                                            info->presets[static_cast<std::size_t>(index) - 1].uri);
        });
        showEffect();
    }

    // The chosen effect's presets and values.
    void showEffect() {
        const plugins::PluginInfo* info = effect();
        // Controls are rebuilt for the current effect, which may be null, and then filled from
        // settings_.
        controls_->build(info);
        controls_->showValues(settings_);
        presets_->clear();
        const bool any = info != nullptr && !info->presets.empty();
        presets_->addItem(any ? QStringLiteral("Choose a preset...") : QStringLiteral("None"));
        if (any)
            for (const plugins::PresetInfo& preset : info->presets) {
                presets_->addItem(fromStd(preset.label));
                // The preset row whose label equals settings_.preset is reselected; otherwise the
                // prompt row added first stays current.
                if (preset.label == settings_.preset)
                    presets_->setCurrentIndex(presets_->count() - 1);
            }
        presets_->setEnabled(any);
        // Ends with follow() so Apply's state matches the effect just shown.
        follow();
    }

    PluginSettings settings_;
    QComboBox* effects_ = nullptr;
    QComboBox* presets_ = nullptr;
    PluginControls* controls_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace

SampleEditorDialog* makePluginEffectDialog(SampleEditorWindow& window) {
    return new PluginEffectDialog(window);
}

} // namespace sx::ui
