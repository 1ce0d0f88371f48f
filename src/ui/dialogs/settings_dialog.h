#pragma once
// The base of every dialog: controls bound to options by key, the
// dialog's remembered place, modal or modeless use, and the error guard.
//
// A bound control shows its option's value. When the user changes it, the
// value is clamped into the option's range and written (to the option, or
// through the binding's own writer). A writer that cannot take the value
// throws SetValInvalidRange: its text, if any, goes to the status bar and
// the control shows the stored value again. An option whose change handler
// refuses a value (OptFuncInvalidValue) keeps its old one, which the
// control then shows. Refreshes by identifier (the option key) come from the
// dialog registry, also when the option was set on another thread.
//
// A modeless dialog of the main window shares its command keys: Ctrl keys
// and function keys run the commands, its own plain keys stay with its
// controls, and a key none of them uses goes to the tracker (notes).

#include <QDialog>
#include <QList>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QDialogButtonBox;

namespace sx::ui {

class ColourButton;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `positionName` names the dialog's row in the position table (the
    // title when empty).
    SettingsDialog(const QString& title, QWidget* mainWindow, const QString& positionName = {});
    ~SettingsDialog() override;

    // Writes a value somewhere other than the option itself; may throw
    // SetValInvalidRange.
    using Writer = std::function<void(std::int32_t value)>;

    void bindCheck(QCheckBox* box, std::uint32_t key, Writer writer = {});
    void bindSpin(QSpinBox* spin, std::uint32_t key, Writer writer = {});
    void bindRadio(QButtonGroup* group, std::uint32_t key, Writer writer = {});
    // A row of radio buttons bound to a choice option (button i is value i),
    // its free space after the buttons unless `packed`.
    QWidget* radioRow(std::uint32_t key, const QStringList& labels, bool packed = false);
    void bindList(QComboBox* list, std::uint32_t key, Writer writer = {});
    // A slider whose range is the dialog's, not the option's (the spacing
    // value's track bar runs 1..16 over an option without a range).
    void bindSlider(QSlider* slider, std::uint32_t key, int minimum, int maximum,
                    Writer writer = {});
    void bindColour(ColourButton* button, std::uint32_t key, Writer writer = {});
    // A note chooser: "---" and the notes of the option's range by name.
    void bindNote(QComboBox* notes, std::uint32_t key, Writer writer = {});
    // A frequency in Hz with the nearest note named beside it.
    void bindFrequency(QSpinBox* hertz, QLabel* nearestNote, std::uint32_t key, Writer writer = {});

    // Runs `follow` now and whenever the option changes, after the
    // option's own control: for controls whose state depends on another
    // option (greyed while a choice makes them moot).
    void followOption(std::uint32_t key, std::function<void()> follow);

    // Rewrites every control bound to `control` from its option.
    void refreshControl(std::uint32_t control);
    void refreshAll();

    // Shows the dialog modeless (in the dialog list until it closes, with
    // the main window's command keys) or runs it modal (without them).
    void openModeless();
    int runModal();

protected:
    // OK, Cancel and Close buttons for the dialog's foot; Cancel puts back
    // the values the bound options had when the dialog opened.
    QDialogButtonBox* makeButtons();
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    struct Binding {
        std::uint32_t key;
        std::function<void()> show; // writes the option's value into the control
        Writer writer;
    };
    Binding& addBinding(std::uint32_t key, std::function<void()> show, Writer writer);
    void commit(std::uint32_t key, std::int32_t value);
    void shareCommandKeys(bool share);

    QPointer<QWidget> mainWindow_;
    std::vector<Binding> bindings_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> openingValues_;
    QList<QAction*> sharedKeys_; // the main window's command actions, while modeless
};

} // namespace sx::ui
