#pragma once
// "Plugin Parameters": one plugin of a chain or an instrument slot, with
// its presets, bypass and every control input (PluginControls). Each change
// is one undo step through the edit layer; the dialog follows its plugin
// through moves, undo and redo, and says so when the plugin is gone or not
// installed.

#include "plugin_editing/chain_rows.h"
#include "ui/song/model_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace sx::ui {

class PluginControls;

class PluginParametersDialog final : public ModelDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Plugin Parameters";

    PluginParametersDialog(SonorixApp& app, QWidget* mainWindow);

    // Shows the plugin at `position` of `place`.
    void showPlugin(const PluginPlace& place, std::size_t position);
    void refresh() override;

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override;

private:
    // The settings shown, when the plugin is still there.
    [[nodiscard]] std::optional<PluginSettings> shown();
    void choosePreset(int index);

    plugin_editing::PluginTarget target_;
    bool targeted_ = false;
    QLabel* name_ = nullptr;
    QLabel* where_ = nullptr;
    QLabel* notice_ = nullptr;
    QComboBox* presets_ = nullptr;
    QCheckBox* bypass_ = nullptr;
    PluginControls* controls_ = nullptr;
};

} // namespace sx::ui
