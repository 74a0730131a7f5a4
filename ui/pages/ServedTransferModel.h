#pragma once
// The transfer list's table over copied rows, updated in place by each new
// copy (the selection and the current row stay on their entries). An entry
// is its peer, name, size and direction. Window thread only.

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
    std::string ItemKey(const CServedRow& row) const override;
    // The state and direction columns carry images.
    int ImageOf(const CServedRow& row, int column) const override;
    QVariant RoleData(const CServedRow& row, int role) const override;
};

} // namespace velodar
