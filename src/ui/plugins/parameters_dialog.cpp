/*
 * Builds and updates the Plugin Parameters window for one plugin target. The constructor lays out
 * the name, place and notice labels, the preset list, the bypass box and a scrolling
 * PluginControls panel. It wires each user change to perform, with an edit built by the
 * plugin_editing helpers. showPlugin stores the target, and shown finds it again in the current
 * chain on each call, so refresh and choosePreset read the plugin where it now sits. refresh
 * rebuilds every widget from those settings and from the catalog, which may still be scanning.
 */
#include "ui/plugins/parameters_dialog.h"

#include "edit/module_editor.h"
#include "plugin_editing/plugin_steps.h"
#include "plugins/plugin_catalog.h"
#include "ui/application.h"
#include "ui/plugins/catalog_loader.h"
#include "ui/plugins/plugin_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// Preset i of the plugin therefore sits at list index i + 1: refresh adds one when it selects a
// preset and choosePreset subtracts one.
constexpr int kPresetPrompt = 0; // the presets list's first entry, no preset

} // namespace

PluginParametersDialog::PluginParametersDialog(SonorixApp& app, QWidget* mainWindow)
    : ModelDialog(QString::fromLatin1(kTitle), app, mainWindow) {
    setObjectName(QStringLiteral("pluginParameters"));
    auto* layout = new QVBoxLayout(this);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("pluginName"));
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name_->setFont(bold);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name_);
    where_ = new QLabel(this);
    where_->setObjectName(QStringLiteral("pluginPlace"));
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where_);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    layout->addWidget(notice_);

    auto* top = new QFormLayout;
    // The list starts empty and refresh fills it; index 0, the prompt, reaches choosePreset and is
    // ignored there.
    presets_ = choice({}, [this](int index) { choosePreset(index); });
    presets_->setObjectName(QStringLiteral("presets"));
    presets_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    top->addRow(QStringLiteral("Preset:"), presets_);
    bypass_ = check(QStringLiteral("Bypass (the sound passes unchanged)"), [this](bool on) {
        // Uses target_.position as shown() last resolved it, when refresh ran.
        perform(makePluginBypass(module(), target_.place, target_.position, on));
    });
    bypass_->setObjectName(QStringLiteral("bypass"));
    top->addRow(bypass_);
    layout->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    controls_ = new PluginControls(scroll);
    controls_->setObjectName(QStringLiteral("controls"));
    scroll->setWidget(controls_);
    layout->addWidget(scroll, 1);
    connect(controls_, &PluginControls::changed, this,
            [this](const std::string& symbol, float value, std::uint64_t gesture) {
                // The gesture number from PluginControls goes into the edit, so every step of one
                // slider drag carries the same key.
                act([&] {
                    perform(plugin_editing::makeControlChange(
                        module(), target_.place, target_.position, symbol, value, gesture));
                });
            });
    // Enter confirms a typed value and keeps the window open.
    QDialogButtonBox* foot = closeButton();
    keepOpenOnEnter(*foot);
    layout->addWidget(foot);
    const int em = fontMetrics().averageCharWidth();
    resize(em * 84, fontMetrics().lineSpacing() * 26);
    // Only a visible dialog redraws when the scan ends, replacing the "Looking for" notice; a
    // hidden one catches up on its next refresh.
    connect(&CatalogLoader::instance(), &CatalogLoader::scanned, this, [this] {
        if (isVisible()) refresh();
    });
}

void PluginParametersDialog::showPlugin(const PluginPlace& place, std::size_t position) {
    // targetOf turns the position into a target that locate can find again after the chain
    // changes; targeted_ switches the notices away from the "choose a plugin" text.
    target_ = plugin_editing::targetOf(pluginsAt(module(), place), place, position);
    targeted_ = true;
    if (isVisible()) refresh();
}

// Empty before any showPlugin, or when locate no longer finds the plugin in its place's chain. On
// success it writes the found position and instance back into target_, so later edits address
// where the plugin now is.
std::optional<PluginSettings> PluginParametersDialog::shown() {
    if (!targeted_) return std::nullopt;
    const PluginChain chain = pluginsAt(module(), target_.place);
    const auto at = plugin_editing::locate(chain, target_);
    if (!at) return std::nullopt;
    target_.position = *at;
    target_.instance = chain[*at].instance;
    return chain[*at];
}

void PluginParametersDialog::refresh() {
    const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
    const std::optional<PluginSettings> settings = shown();
    // info stays null while the catalog is still scanning, when nothing is shown, or when the uri
    // is not in the catalog.
    const plugins::PluginInfo* info =
        settings && catalog != nullptr ? catalog->find(settings->uri) : nullptr;
    const bool usable = info != nullptr && info->usable();

    // Places count from one, so position 0 reads "place 1".
    where_->setText(targeted_ ? fromModelText(plugin_editing::placeTitle(module(), target_.place) +
                                              ", place " + std::to_string(target_.position + 1))
                              : QString());
    QString notice;
    // The tests run in order and only the first that holds sets the text; a usable plugin leaves
    // it empty and the label is hidden.
    if (!targeted_)
        notice = QStringLiteral("Choose a plugin in the Plugins window or in Instrument "
                                "Properties to see its controls.");
    else if (!settings)
        notice = QStringLiteral("This plugin is no longer there (Undo brings it back).");
    else if (catalog == nullptr)
        notice = QStringLiteral("Looking for the installed plugins...");
    else if (info == nullptr)
        notice = QStringLiteral("This plugin is not installed: the song keeps its settings and "
                                "plays on without it.");
    else if (!usable)
        notice = fromModelText(info->refusal());
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    // Falls back from the catalog name to the stored uri, and to "No plugin" when nothing is
    // targeted or the plugin is gone.
    name_->setText(info != nullptr ? fromModelText(info->name)
                   : settings      ? fromModelText(settings->uri)
                                   : QStringLiteral("No plugin"));
    name_->setToolTip(settings ? fromModelText(settings->uri) : QString());

    // An unusable or uninstalled plugin gets an empty panel; build keeps the rows when the same
    // info comes back, so a refresh after an edit only updates values.
    controls_->build(usable ? info : nullptr);
    if (settings) controls_->showValues(*settings);

    {
        // Without the blocker, clear, addItem and setCurrentIndex would call choosePreset and
        // perform a preset edit.
        const QSignalBlocker quiet(presets_);
        presets_->clear();
        const bool any = usable && !info->presets.empty();
        presets_->addItem(any ? QStringLiteral("Choose a preset...") : QStringLiteral("None"));
        if (any)
            for (const plugins::PresetInfo& preset : info->presets)
                presets_->addItem(fromModelText(preset.label));
        // The preset chosen last, while it is one of the plugin's.
        int current = kPresetPrompt;
        // any implies settings is there, because info is only looked up when it is. A stored label
        // that matches none leaves the prompt: with presets A and B and stored B, current is 2.
        if (any && !settings->preset.empty())
            for (std::size_t i = 0; i < info->presets.size(); ++i)
                if (info->presets[i].label == settings->preset) current = static_cast<int>(i) + 1;
        presets_->setCurrentIndex(current);
        presets_->setEnabled(any);
    }
    // An instrument is played or not: no bypass.
    const bool chain = targeted_ && target_.place.kind != PluginPlace::Kind::Instrument;
    bypass_->setVisible(chain);
    bypass_->setEnabled(settings.has_value());
    showChecked(bypass_, settings && settings->bypass);
}

void PluginParametersDialog::choosePreset(int index) {
    const std::optional<PluginSettings> settings = shown();
    const plugins::PluginCatalog* catalog = CatalogLoader::instance().catalog();
    const plugins::PluginInfo* info =
        settings && catalog != nullptr ? catalog->find(settings->uri) : nullptr;
    // The prompt and any index past the list do nothing; index 3 with three presets picks
    // presets[2].
    if (info == nullptr || index <= kPresetPrompt ||
        static_cast<std::size_t>(index) > info->presets.size())
        return;
    perform(
        plugin_editing::makePresetChoice(module(), target_.place, target_.position,
                                         info->presets[static_cast<std::size_t>(index) - 1].uri));
}

bool PluginParametersDialog::shows(const ChangeEvent& change) const {
    return change.what == ModelChange::Plugins || change.what == ModelChange::Instrument ||
           change.what == ModelChange::EffectGroups || change.what == ModelChange::SongList;
}

} // namespace sx::ui
