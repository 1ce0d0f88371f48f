/*
 * Builds three controls for the tool windows on top of Qt widgets. CellMaskEdit keeps the last
 * valid cell in cell_ and always rewrites its text from that cell, so a bad entry is replaced and
 * cellEdited fires only on a real change. CommandSelector fills a combo box from selectorRows()
 * and shows up to two labelled spin boxes for the chosen row; choice and setChoice work with row
 * indices and values, while setFromCell and cell convert through decodeSelection and
 * encodeSelection. AreaChooser holds the area and instrument-filter lists and adds a "Selection"
 * entry only while a selection exists.
 */
#include "ui/tools/cell_controls.h"

#include "app/message_sink.h"
#include "tracker_editing/cell_mask_text.h"
#include "tracker_editing/command_selector.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace sx::ui {

CellMaskEdit::CellMaskEdit(QWidget* parent) : QLineEdit(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setToolTip(QStringLiteral("Note, instrument, command and level, as \"C-3 01 0C 4000\".\n"
                              "A \"?\" (or \"???\" for the note) leaves that part out."));
    // The minimum width is the sample text in the fixed font plus 24 pixels for the frame and
    // margins.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("C-3 01 0C 4000")) + 24);
    // Starts from a default cell so that the text and cell_ agree before anything is typed.
    setCell({});
    // editingFinished fires on Return or when the field loses focus, so both parse the text.
    connect(this, &QLineEdit::editingFinished, this, [this] { typed(); });
}

void CellMaskEdit::setCell(const MaskedCell& cell) {
    cell_ = cell;
    setText(QString::fromStdString(maskedCellText(cell)));
}

void CellMaskEdit::typed() {
    const std::optional<MaskedCell> cell = parseMaskedCell(text().toStdString());
    // On a parse failure the status line shows the expected form and the text goes back to the
    // last valid cell, so cell_ never holds a rejected entry.
    if (!cell) {
        showStatus("Type a note, then eight hex digits or \"?\" (\"C-3 01 0C 4000\").");
        setCell(cell_);
        return;
    }
    // The comparison is made before setCell overwrites cell_, so leaving the field or retyping the
    // same cell emits nothing.
    const bool changed = !(*cell == cell_);
    // The text is rewritten from the parsed cell, so it always shows the form that maskedCellText
    // produces.
    setCell(*cell);
    if (changed) emit cellEdited(*cell);
}

// ------------------------------------------------------------ selector

CommandSelector::CommandSelector(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    list_ = new QComboBox(this);
    list_->setAccessibleName(QStringLiteral("Command"));
    // There is one entry per selector row, in selectorRows() order, so a combo index is also a row
    // index.
    for (const SelectorRow& row : selectorRows())
        list_->addItem(
            QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
    list_->setMaxVisibleItems(20);
    grid->addWidget(list_, 0, 0, 1, 2);
    // The two parameter rows go under the combo, which spans both columns, with the label in
    // column 0 and the spin box in column 1.
    for (std::size_t i = 0; i < 2; ++i) {
        labels_[i] = new QLabel(this);
        values_[i] = new QSpinBox(this);
        values_[i]->setMinimumWidth(
            values_[i]->fontMetrics().horizontalAdvance(QStringLiteral("-32768")) + 40);
        labels_[i]->setBuddy(values_[i]);
        grid->addWidget(labels_[i], static_cast<int>(i) + 1, 0);
        grid->addWidget(values_[i], static_cast<int>(i) + 1, 1);
    }
    grid->setColumnStretch(0, 1);
    // activated fires only on a choice made by the user, so setChoice, which calls
    // setCurrentIndex, does not emit rowChosen.
    connect(list_, &QComboBox::activated, this, [this](int row) {
        showParameters(row);
        emit rowChosen(row);
    });
    // Shows row 0's parameters so the spin boxes have ranges before any choice is made.
    showParameters(0);
}

void CommandSelector::showParameters(int row) {
    const auto rows = selectorRows();
    // An index outside the rows, such as -1 from an empty combo, leaves the controls as they are.
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const SelectorRow& selected = rows[static_cast<std::size_t>(row)];
    for (std::size_t i = 0; i < 2; ++i) {
        const SelectorParameter& parameter = selected.parameters[i];
        const bool present = !parameter.label.empty();
        labels_[i]->setText(
            present ? QString::fromLatin1(parameter.label.data(),
                                          static_cast<qsizetype>(parameter.label.size()))
                    : QString());
        values_[i]->setRange(parameter.minimum, parameter.maximum);
        // Rows without a parameter keep the place, so the window does not jump.
        values_[i]->setEnabled(present);
        labels_[i]->setEnabled(present);
        // A missing parameter is reset to 0, so choice() reports 0 for it.
        if (!present) values_[i]->setValue(0);
    }
}

SelectorChoice CommandSelector::choice() const {
    return {list_->currentIndex(), values_[0]->value(), values_[1]->value()};
}

// The ranges are set by showParameters before the values, so the values are clamped to the new
// row's range and not the old one's.
void CommandSelector::setChoice(SelectorChoice choice) {
    list_->setCurrentIndex(choice.row);
    showParameters(choice.row);
    values_[0]->setValue(choice.first);
    values_[1]->setValue(choice.second);
}

void CommandSelector::setFromCell(const CommandCell& cell) {
    // A negative result from selectorRowOf, which means the command matches no row, is shown as
    // row 0.
    const int row = std::max(0, selectorRowOf(cell));
    const auto values = decodeSelection(selectorRows()[static_cast<std::size_t>(row)], cell);
    setChoice({row, values[0], values[1]});
}

// Encodes the chosen row and the two spin values back into a command cell. This is the reverse of
// setFromCell.
CommandCell CommandSelector::cell() const {
    const SelectorChoice chosen = choice();
    return encodeSelection(selectorRows()[static_cast<std::size_t>(chosen.row)], chosen.first,
                           chosen.second);
}

// ---------------------------------------------------------------- area

AreaChooser::AreaChooser(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    area_ = new QComboBox(this);
    area_->addItems({QStringLiteral("All songs"), QStringLiteral("Current song"),
                     QStringLiteral("Current block"), QStringLiteral("Current track")});
    // "Current block" (index 2) is the starting area.
    area_->setCurrentIndex(2);
    filter_ = new QComboBox(this);
    filter_->addItems(
        {QStringLiteral("All instruments"), QStringLiteral("Only current instrument")});
    auto* areaLabel = new QLabel(QStringLiteral("Area:"), this);
    areaLabel->setBuddy(area_);
    auto* filterLabel = new QLabel(QStringLiteral("Instruments:"), this);
    filterLabel->setBuddy(filter_);
    grid->addWidget(areaLabel, 1, 0);
    grid->addWidget(area_, 1, 1);
    grid->addWidget(filterLabel, 2, 0);
    grid->addWidget(filter_, 2, 1);
    grid->setColumnStretch(1, 1);
}

// The constructor leaves row 0 of the grid free for this row. The label and field are reparented
// to this widget.
void AreaChooser::addRowAbove(QWidget* label, QWidget* field) {
    auto* grid = static_cast<QGridLayout*>(layout());
    label->setParent(this);
    field->setParent(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(field, 0, 1);
}

void AreaChooser::setSelectionPresent(bool present) {
    // Repeated calls with the same state do nothing, so the entry is added at most once and only
    // an existing entry is removed.
    if (present == selection_) return;
    selection_ = present;
    // "Selection" is appended after the four fixed entries, so it always sits at index 4.
    constexpr int kSelectionRow = 4;
    if (present) {
        area_->addItem(QStringLiteral("Selection"));
        area_->setCurrentIndex(kSelectionRow);
    } else {
        const bool wasChosen = area_->currentIndex() == kSelectionRow;
        area_->removeItem(kSelectionRow);
        // If "Selection" was the chosen entry, the choice falls back to "Current block".
        if (wasChosen) area_->setCurrentIndex(2);
    }
}

AreaChoice AreaChooser::choice() const {
    AreaChoice chosen;
    const int index = area_->currentIndex();
    // Indices 0 to 3 map onto ToolArea in list order; any other index gives CurrentBlock.
    chosen.area = index >= 0 && index <= 3 ? static_cast<ToolArea>(index) : ToolArea::CurrentBlock;
    chosen.onlyCurrentInstrument = filter_->currentIndex() == 1;
    return chosen;
}

} // namespace sx::ui
