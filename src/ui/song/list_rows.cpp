/*
 * Keeps the texts of a list view's rows and one marked row, and turns each replacement of the
 * texts into few model signals. Rows past the new end are removed, each run of differing texts
 * among the rows both lists share gets one dataChanged, and rows past the old end are inserted.
 * setRows ends by moving the marker through setMarked, which reports only the old and the new
 * marked row. setMarkers repaints the decoration of every row.
 */
#include "ui/song/list_rows.h"

#include <algorithm>
#include <utility>

namespace sx::ui {

ListRows::ListRows(QObject* parent) : QAbstractListModel(parent) {}

int ListRows::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant ListRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= texts_.size()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return texts_[index.row()];
    case Qt::DecorationRole:
        // Unmarked rows get the blank icon, so all texts start at the same indent.
        return index.row() == marked_ ? mark_ : blank_;
    default:
        return {};
    }
}

void ListRows::rowChanged(int row, const QList<int>& roles) {
    // Drops -1 (no marker) and rows that no longer exist, so setMarked can pass an old mark past
    // the new end.
    if (row < 0 || row >= texts_.size()) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void ListRows::setRows(QStringList texts, int marked) {
    const auto before = static_cast<int>(texts_.size());
    const auto after = static_cast<int>(texts.size());
    // After this resize texts_ holds only rows the new list also has, which the loop below walks.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        texts_.resize(after);
        endRemoveRows();
    }
    // Rows both lists have: report runs of changed texts.
    const int common = std::min(before, after);
    for (int row = 0; row < common;) {
        if (texts_[row] == texts[row]) {
            ++row;
            continue;
        }
        const int first = row;
        // Example: old a,b,c,d and new a,X,Y,d give one dataChanged for rows 1 to 2.
        while (row < common && texts_[row] != texts[row]) {
            texts_[row] = std::move(texts[row]);
            ++row;
        }
        emit dataChanged(index(first), index(row - 1), {Qt::DisplayRole});
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int row = before; row < after; ++row)
            texts_.append(std::move(texts[row]));
        endInsertRows();
    }
    // The marker moves last, once every row it may point at exists.
    setMarked(marked);
}

void ListRows::setMarked(int marked) {
    if (marked == marked_) return;
    const int old = std::exchange(marked_, marked);
    rowChanged(old, {Qt::DecorationRole});
    rowChanged(marked_, {Qt::DecorationRole});
}

void ListRows::setMarkers(const QIcon& mark, const QIcon& blank) {
    mark_ = mark;
    blank_ = blank;
    if (!texts_.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(texts_.size()) - 1),
                         {Qt::DecorationRole});
}

} // namespace sx::ui
