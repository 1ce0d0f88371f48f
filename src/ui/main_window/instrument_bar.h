#pragma once
// The toolbar row under the buttons: the keyboard octaves and the
// instrument box. Choosing an instrument selects it; a name typed into the
// box's field renames the current instrument, or, when the options say so,
// loads the instrument of that name from the instrument pool. The row has
// a line of its own so that the boxes stay in sight in a narrow window.

#include <QToolBar>

class QComboBox;

namespace sx::ui {

class SonorixApp;

class InstrumentBar final : public QToolBar {
    Q_OBJECT
public:
    InstrumentBar(SonorixApp& app, QWidget* parent);

    // Shows the keyboard octaves option's choice.
    void showOctaves();
    // Shows one slot's text again, or every slot's (-1), and the current one.
    void showInstruments(int slot = -1);
    [[nodiscard]] QComboBox* instrumentBox() const { return instrumentBox_; }

signals:
    // A choice was made: the keyboard goes back to the tracker.
    void finished();

private:
    void renameInstrument();

    SonorixApp& app_;
    QComboBox* octaveBox_ = nullptr;
    QComboBox* instrumentBox_ = nullptr;
};

} // namespace sx::ui
