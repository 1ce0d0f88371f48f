#pragma once
// The base of the four list windows (playing sequence, section sequence,
// block list, song list): a list that grows with the window, with a marker
// in front of the row that is current in the song position, and a column
// of controls beside it. Rows picked by the user (a click, the keys, "Pos:",
// "Goto Top" or "Goto Bottom") are handed to rowChosen(); the windows count
// from 1 what the model counts from 0. The list is a view of a ListRows
// model: a change of the module reports the rows whose text changed, a move
// of the song position only the marker's two rows.

#include "ui/song/model_dialog.h"

#include <cstddef>
#include <string>

class QGridLayout;
class QListView;
class QVBoxLayout;

namespace sx::ui {

class ListRows;

class ListWindow : public ModelDialog {
    Q_OBJECT
public:
    // Up-down controls run 0..32767.
    static constexpr int kUpDownMaximum = 32767;

    ListWindow(const QString& title, SonorixApp& app, QWidget* mainWindow,
               const QString& positionName = {});

    void refresh() override;
    // The row picked in the list (-1 for none).
    [[nodiscard]] int selectedRow() const;
    [[nodiscard]] QListView* list() const { return list_; }

protected:
    [[nodiscard]] virtual int rowCount() const = 0;
    [[nodiscard]] virtual std::string rowText(int row) const = 0;
    // The row the song position is at (the marker), or -1.
    [[nodiscard]] virtual int markedRow() const = 0;
    // The user picked a row.
    virtual void rowChosen(int row) = 0;
    // Shows the controls' values after the list was rebuilt.
    virtual void refreshControls() = 0;
    // Which list the rows are of, where the song position chooses it (the
    // playing sequence window shows the current sequence's entries).
    [[nodiscard]] virtual std::size_t shownList() const { return 0; }

    // A move of the song position within the list shown moves the marker.
    void refreshFor(const ChangeEvent& change) override;

    // Selects a row without choosing it (after an insert or a delete).
    void selectRow(int row);
    // Selects a row and chooses it, as a click does.
    void chooseRow(int row);
    // The column of controls beside the list.
    [[nodiscard]] QVBoxLayout* controls() const { return controls_; }
    // "Goto Top" and "Goto Bottom" side by side.
    QWidget* gotoButtons();
    // A labelled field for the control column, and labelled fields lined up.
    QWidget* labelled(const QString& label, QWidget* field);
    QWidget* form(std::initializer_list<std::pair<QString, QWidget*>> rows);
    // Two or more buttons in a row.
    QWidget* buttonRow(std::initializer_list<QWidget*> buttons);

    void changeEvent(QEvent* event) override;

private:
    void setCurrentRow(int row);
    [[nodiscard]] int count() const;

    QListView* list_ = nullptr;
    ListRows* rows_ = nullptr;
    QVBoxLayout* controls_ = nullptr;
    std::size_t shownList_ = 0;
    bool filling_ = false;
};

} // namespace sx::ui
