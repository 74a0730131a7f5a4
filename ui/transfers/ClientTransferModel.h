#pragma once
// The selected peer's transfers as a table over copied rows. A new copy with
// the same items in the same order changes the rows in place (the selection
// stays); any other copy resets the table. Window thread only.

#include "ui/pages/SnapshotTableModel.h"
#include "ui/transfers/TransferTexts.h"

namespace velodar {

class CClientTransferModel : public TSnapshotTableModel<CClientRow> {
    Q_OBJECT
public:
    // The row's identity as item data.
    enum ERole : int {
        PeerIdRole = Qt::UserRole + 10,
        NameRole,
        SizeRole,
        ModeRole,
        StateRole,
        LocalPathRole,
    };

    explicit CClientTransferModel(QObject* parent = nullptr);

protected:
    bool SameItem(const CClientRow& a, const CClientRow& b) const override;
    // The state and mode columns carry images.
    int ImageOf(const CClientRow& row, int column) const override;
    QVariant RoleData(const CClientRow& row, int role) const override;
};

} // namespace velodar
