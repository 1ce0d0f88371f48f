#pragma once
// The rows of a list window as a list model: each row's text, and a marker
// in front of the row the song position is at. The window hands over all
// texts after a change of the module and only the marked row after a move
// of the song position; the model tells the view just the rows that
// differ, so that the view repaints those and keeps its selection.

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>

namespace sx::ui {

class ListRows final : public QAbstractListModel {
public:
    explicit ListRows(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // The texts and the marked row (-1 for none). Rows beyond the old
    // count are inserted, missing ones removed, changed ones reported.
    void setRows(QStringList texts, int marked);
    // Only the marker moves: the two rows concerned are reported.
    void setMarked(int marked);
    // The marker and the blank of the same size in front of other rows.
    void setMarkers(const QIcon& mark, const QIcon& blank);

private:
    void rowChanged(int row, const QList<int>& roles);

    QStringList texts_;
    int marked_ = -1;
    QIcon mark_;
    QIcon blank_;
};

} // namespace sx::ui
