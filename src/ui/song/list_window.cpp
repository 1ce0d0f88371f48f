#include "ui/song/list_window.h"

#include "ui/guarded.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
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
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setUniformItemSizes(true);
    list_->setMinimumWidth(list_->fontMetrics().averageCharWidth() * 34);
    layout->addWidget(list_, 1);
    controls_ = new QVBoxLayout;
    layout->addLayout(controls_);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_ && row >= 0) guardedCall([&] { rowChosen(row); });
    });
    // A click on the row already picked chooses it again (playing may have
    // moved on since).
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row >= 0) guardedCall([&] { rowChosen(row); });
    });
}

int ListWindow::selectedRow() const {
    return list_->currentRow();
}

void ListWindow::refresh() {
    filling_ = true;
    const int selected = list_->currentRow();
    const int rows = rowCount();
    const int marked = markedRow();
    const QIcon mark = markerIcon(palette(), true);
    const QIcon blank = markerIcon(palette(), false);
    while (list_->count() > rows)
        delete list_->takeItem(list_->count() - 1);
    for (int row = 0; row < rows; ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item == nullptr) item = new QListWidgetItem(list_);
        item->setText(QString::fromStdString(rowText(row)));
        item->setIcon(row == marked ? mark : blank);
    }
    if (rows > 0)
        list_->setCurrentRow(
            std::clamp(selected < 0 ? std::max(marked, 0) : selected, 0, rows - 1));
    filling_ = false;
    refreshControls();
}

void ListWindow::selectRow(int row) {
    filling_ = true;
    list_->setCurrentRow(std::clamp(row, 0, std::max(list_->count() - 1, 0)));
    filling_ = false;
    refreshControls();
}

void ListWindow::chooseRow(int row) {
    if (list_->count() == 0) return;
    row = std::clamp(row, 0, list_->count() - 1);
    selectRow(row);
    list_->scrollToItem(list_->item(row));
    rowChosen(row);
}

QWidget* ListWindow::gotoButtons() {
    return buttonRow(
        {button(QStringLiteral("Goto Top"), [this] { chooseRow(0); }),
         button(QStringLiteral("Goto Bottom"), [this] { chooseRow(list_->count() - 1); })});
}

QWidget* ListWindow::labelled(const QString& label, QWidget* field) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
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
