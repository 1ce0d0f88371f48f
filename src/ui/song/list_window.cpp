/*
 * Builds the layout all list windows share: a list view in the fixed system font over a ListRows
 * model, and a column of controls to its right. The model is kept in step with the subclass's
 * rowCount, rowText and markedRow. refresh rebuilds every text and restores the selection.
 * refreshFor only moves the marker when the song position moved within the same list. Moves of the
 * current row made by code set filling_, so the currentRowChanged handler does not take them for
 * user choices, while clicks and key moves reach rowChosen through guardedCall.
 */
#include "ui/song/list_window.h"

#include "ui/guarded.h"
#include "ui/song/list_rows.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// The marker in front of the current row: a small triangle in the text
// colour, and an empty space of the same size in front of the others.
QIcon markerIcon(const QPalette& palette, bool marked) {
    const auto draw = [marked](const QColor& colour) {
        const int side = 12;
        QPixmap pixmap(side * 2, side * 2); // drawn at twice the size, for HiDPI
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        if (marked) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            // The points are in the 12-pixel logical square, as the painter applies the pixmap's
            // device pixel ratio of 2.
            const QPointF points[] = {{2.5, 2.0}, {10.5, 6.0}, {2.5, 10.0}};
            painter.drawPolygon(points, 3);
        }
        return pixmap;
    };
    QIcon icon(draw(palette.color(QPalette::Text)));
    // On the picked row it takes the row's text colour.
    icon.addPixmap(draw(palette.color(QPalette::HighlightedText)), QIcon::Selected);
    return icon;
}

} // namespace

ListWindow::ListWindow(const QString& title, SonorixApp& app, QWidget* mainWindow,
                       const QString& positionName)
    : ModelDialog(title, app, mainWindow, positionName) {
    auto* layout = new QHBoxLayout(this);
    rows_ = new ListRows(this);
    rows_->setMarkers(markerIcon(palette(), true), markerIcon(palette(), false));
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setModel(rows_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setUniformItemSizes(true);
    // The list is never narrower than 34 average characters of its font.
    list_->setMinimumWidth(list_->fontMetrics().averageCharWidth() * 34);
    layout->addWidget(list_, 1);
    controls_ = new QVBoxLayout;
    layout->addLayout(controls_);

    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // filling_ is set while refresh and selectRow move the current row, so only moves
                // made by the user choose a row.
                if (!filling_ && current.isValid()) guardedCall([&] { rowChosen(current.row()); });
            });
    // A click on the row already picked chooses it again (playing may have
    // moved on since).
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) guardedCall([&] { rowChosen(index.row()); });
    });
}

int ListWindow::selectedRow() const {
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int ListWindow::count() const {
    return rows_->rowCount();
}

void ListWindow::setCurrentRow(int row) {
    list_->setCurrentIndex(rows_->index(row));
}

void ListWindow::refresh() {
    // filling_ stays set until setCurrentRow below has run, else restoring the selection would
    // call rowChosen and move the song position.
    filling_ = true;
    // Read before setRows, as removing rows can change or drop the current index.
    const int selected = selectedRow();
    const int rows = rowCount();
    const int marked = markedRow();
    QStringList texts;
    texts.reserve(rows);
    for (int row = 0; row < rows; ++row)
        texts << QString::fromStdString(rowText(row));
    rows_->setRows(std::move(texts), marked);
    // Remembered so that refreshFor can tell a move within this list from one that switches to
    // another list.
    shownList_ = shownList();
    if (rows > 0)
        setCurrentRow(std::clamp(selected < 0 ? std::max(marked, 0) : selected, 0, rows - 1));
    filling_ = false;
    // Called after filling_ is cleared, so the controls read the restored selection.
    refreshControls();
}

void ListWindow::refreshFor(const ChangeEvent& change) {
    // Any other change, or a position move that switched the shown list, needs every text again.
    if (change.what != ModelChange::Position || shownList() != shownList_) {
        refresh();
        return;
    }
    // The same rows: only the marker moves.
    rows_->setMarked(markedRow());
    refreshControls();
}

void ListWindow::changeEvent(QEvent* event) {
    ModelDialog::changeEvent(event);
    // The triangle is painted in the palette's colours, so a new palette needs new marker icons.
    if (event->type() == QEvent::PaletteChange)
        rows_->setMarkers(markerIcon(palette(), true), markerIcon(palette(), false));
}

void ListWindow::selectRow(int row) {
    filling_ = true;
    // With no rows the range collapses to 0..0.
    setCurrentRow(std::clamp(row, 0, std::max(count() - 1, 0)));
    filling_ = false;
    refreshControls();
}

void ListWindow::chooseRow(int row) {
    // The return also keeps count() - 1 from dropping below zero in the clamp.
    if (count() == 0) return;
    row = std::clamp(row, 0, count() - 1);
    selectRow(row);
    list_->scrollTo(rows_->index(row));
    // selectRow runs with filling_ set and chooses nothing, so the choice is made here, once,
    // after the row is scrolled into view.
    rowChosen(row);
}

QWidget* ListWindow::gotoButtons() {
    // Goto Bottom passes count() - 1, which chooseRow ignores when the list is empty.
    return buttonRow({button(QStringLiteral("Goto Top"), [this] { chooseRow(0); }),
                      button(QStringLiteral("Goto Bottom"), [this] { chooseRow(count() - 1); })});
}

QWidget* ListWindow::labelled(const QString& label, QWidget* field) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    // No margins, so the nested row lines up with the other controls in the column.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    // The buddy ties the label to its field for keyboard focus.
    text->setBuddy(field);
    layout->addWidget(text);
    layout->addWidget(field, 1);
    return row;
}

QWidget* ListWindow::form(std::initializer_list<std::pair<QString, QWidget*>> rows) {
    auto* block = new QWidget(this);
    auto* layout = new QFormLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [label, field] : rows)
        layout->addRow(label, field);
    return block;
}

QWidget* ListWindow::buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* button : buttons)
        layout->addWidget(button);
    return row;
}

} // namespace sx::ui
