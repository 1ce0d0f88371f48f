#pragma once
// "MIDI Message Editor": the current song's stored messages (system-
// exclusive dumps that command 10 sends), the current one as a hex dump to
// edit, its name, and the commands: New, Delete, Load, Save As, Send on the
// editor's port, and Capture of the next dump from MIDI input. Every change
// goes through the edit layer, one undo step each.

#include "midi/input/sysex_capture.h"
#include "ui/instruments/tool_window.h"

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace sx::ui {

class HexView;
class PortLister;

class MessageEditorWindow final : public ToolWindow {
    Q_OBJECT
public:
    MessageEditorWindow(SonorixApp& app, QWidget* mainWindow);
    ~MessageEditorWindow() override;

    void moduleChanged(const ChangeEvent& change) override;
    void refresh() override;

    [[nodiscard]] HexView& hexView() { return *hex_; }
    [[nodiscard]] bool capturing() const { return capture_.capturing(); }

    // The commands, as the buttons run them.
    void newMessage();
    void deleteMessage();
    void load();
    void saveAs();
    void send();
    void setCapturing(bool on);

protected:
    [[nodiscard]] bool shows(const ChangeEvent& change) const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] std::optional<MessageRef> current() const;
    void choose(int index);
    void rename();
    void showPorts();
    void showOptions();
    void showCaretInfo();
    void updateStates();
    void captureEnded();

    SysexCapture capture_;
    PortLister* lister_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    HexView* hex_ = nullptr;
    QLabel* info_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* save_ = nullptr;
    QComboBox* port_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* captureButton_ = nullptr;
    QCheckBox* autoTerminate_ = nullptr;
    std::vector<std::uint64_t> observers_;
    QString folder_; // where the file dialogs start
};

} // namespace sx::ui
