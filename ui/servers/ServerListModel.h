#pragma once
// The online servers page's table: the rows of the shown channel and
// category as values. A refresh updates the rows in place (rows of servers
// that went are removed, new ones inserted, moved ones moved), so the
// selection and the current row stay on their servers; a sort is the same
// rows in another order. The views never see a reset. Window thread only.

#include "ui/pages/SnapshotTableModel.h"
#include "ui/servers/ServerListTexts.h"

namespace velodar {

// The owner's user ID under this role of every cell of a row.
inline constexpr int kServerUserIdRole = Qt::UserRole + 10;

class CServerListModel : public TSnapshotTableModel<CServerListRow> {
public:
    explicit CServerListModel(QObject* parent = nullptr);

    // The user ID of that row ("" for none).
    std::string UserIdOfRow(int row) const;
    // The shown rows ordered by a column as the page's sorter orders them
    // (stable; ascending or not), kept in place otherwise.
    void SortByColumn(int column, bool ascending);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        return TSnapshotTableModel<CServerListRow>::headerData(section, orientation, role);
    }

protected:
    std::string ItemKey(const CServerListRow& row) const override { return row.userId; }
    int ImageOf(const CServerListRow& row, int column) const override;
    QVariant RoleData(const CServerListRow& row, int role) const override;
};

} // namespace velodar
