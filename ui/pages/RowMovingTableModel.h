#pragma once
// A table model over a vector of rows that moves its rows in one layout
// change: the persistent indexes (the selection, the current row) go with
// their rows and the views never see a reset. Window thread only.

#include <QAbstractTableModel>

#include <cstddef>
#include <utility>
#include <vector>

namespace velodar {

class CRowMovingTableModel : public QAbstractTableModel {
protected:
    using QAbstractTableModel::QAbstractTableModel;

    // Row i of `rows` (the model's own) goes to row to[i].
    template <class TRow>
    void MoveRows(std::vector<TRow>& rows, const std::vector<int>& to) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<TRow> moved(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            moved[static_cast<std::size_t>(to[i])] = std::move(rows[i]);
        rows = std::move(moved);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& at : before)
            after.push_back(index(to[static_cast<std::size_t>(at.row())], at.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};

} // namespace velodar
