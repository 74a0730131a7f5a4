#pragma once
// The selected peer's transfers as a table over copied rows, updated in
// place by each new copy (the selection and the current row stay on their
// items). An item is its peer, name and mode. Window thread only.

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
    std::string ItemKey(const CClientRow& row) const override;
    // The state and mode columns carry images.
    int ImageOf(const CClientRow& row, int column) const override;
    QVariant RoleData(const CClientRow& row, int role) const override;
};

} // namespace velodar
