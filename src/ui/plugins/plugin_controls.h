#pragma once
// Every control input of a plugin, drawn by its kind: a check box for a
// toggle, a list for an enumeration, else a slider (logarithmic where the
// port is) with a spin box showing the value and unit, and a menu of the
// port's marked values. It only draws and reports: the owner decides where
// a value goes (an edit of the song, or the sample editor's settings) and
// shows the stored values again with showValues.

#include "plugins/plugin_catalog.h"

#include "model/plugin_settings.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QDialogButtonBox;
class QGridLayout;
class QLabel;

namespace sx::ui {

class PluginControls final : public QWidget {
    Q_OBJECT
public:
    explicit PluginControls(QWidget* parent);
    ~PluginControls() override;

    // Draws the controls of `plugin` (none for null); the same plugin again
    // keeps them.
    void build(const plugins::PluginInfo* plugin);
    [[nodiscard]] const plugins::PluginInfo* plugin() const { return plugin_; }
    // Shows the values of `settings` (reporting nothing).
    void showValues(const PluginSettings& settings);
    // The number of controls drawn.
    [[nodiscard]] int count() const;

signals:
    // The user set a control. Changes of one gesture (a slider's drag)
    // have the same number; every other change has a new one.
    void changed(const std::string& symbol, float value, std::uint64_t gesture);

private:
    struct Row;
    void addRow(const plugins::PortInfo& port, int line);
    void report(Row& row, float value, bool dragging);

    const plugins::PluginInfo* plugin_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* empty_ = nullptr;
    int stretchRow_ = 0; // the empty row below the controls
    std::vector<std::unique_ptr<Row>> rows_;
};

// No button of the box is pressed by Enter: in a window of typed values,
// Enter confirms the value and the window stays open.
void keepOpenOnEnter(QDialogButtonBox& buttons);

} // namespace sx::ui
