#pragma once
// The transfer list's table over copied rows. A new copy with the same
// entries in the same order changes the rows in place (the selection
// stays); any other copy resets the table. Window thread only.

#include "ui/pages/ServerOpTexts.h"
#include "ui/pages/SnapshotTableModel.h"

namespace velodar {

class CServedTransferModel : public TSnapshotTableModel<CServedRow> {
    Q_OBJECT
public:
    // The row's peer ID, name, size and direction as item data.
    enum ERole : int {
        PeerIdRole = Qt::UserRole + 10,
        NameRole,
        SizeRole,
        DirectionRole,
        StateRole,
    };

    explicit CServedTransferModel(QObject* parent = nullptr);

protected:
    bool SameItem(const CServedRow& a, const CServedRow& b) const override;
    // The state and direction columns carry images.
    int ImageOf(const CServedRow& row, int column) const override;
    QVariant RoleData(const CServedRow& row, int role) const override;
};

} // namespace velodar
