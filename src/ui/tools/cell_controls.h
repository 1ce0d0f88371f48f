#pragma once
// Controls shared by the editing tools' windows: the cell-and-mask field
// (a cell as "C-3 01 0C 4000", "?" for each part that does not take part),
// the command selector (the 45 commands with their parameters) and the
// area and instrument-filter lists of Transpose and Find & Replace.

#include "tracker_editing/range_basics.h"
#include "tracker_editing/range_tools.h"

#include <QLineEdit>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QSpinBox;

namespace sx::ui {

class CellMaskEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit CellMaskEdit(QWidget* parent = nullptr);
    void setCell(const MaskedCell& cell);
    [[nodiscard]] const MaskedCell& cell() const { return cell_; }

signals:
    // The user typed a valid cell.
    void cellEdited(const sx::MaskedCell& cell);

private:
    void typed();
    MaskedCell cell_;
};

class CommandSelector final : public QWidget {
    Q_OBJECT
public:
    explicit CommandSelector(QWidget* parent = nullptr);

    [[nodiscard]] SelectorChoice choice() const;
    void setChoice(SelectorChoice choice);
    // Shows the row and parameters a command cell holds (row 0 when the
    // command is none of the selector's).
    void setFromCell(const CommandCell& cell);
    [[nodiscard]] CommandCell cell() const;
    [[nodiscard]] QComboBox* commandList() const { return list_; }

signals:
    // The user chose a command row.
    void rowChosen(int row);

private:
    void showParameters(int row);

    QComboBox* list_ = nullptr;
    std::array<QLabel*, 2> labels_{};
    std::array<QSpinBox*, 2> values_{};
};

// "All songs", "Current song", "Current block", "Current track" and, while
// there is a selection, "Selection" (chosen as soon as one exists).
class AreaChooser final : public QWidget {
    Q_OBJECT
public:
    explicit AreaChooser(QWidget* parent = nullptr);
    void setSelectionPresent(bool present);
    [[nodiscard]] AreaChoice choice() const;
    // A row of the window's own above the two lists, aligned with them.
    void addRowAbove(QWidget* label, QWidget* field);

private:
    QComboBox* area_ = nullptr;
    QComboBox* filter_ = nullptr;
    bool selection_ = false;
};

} // namespace sx::ui
