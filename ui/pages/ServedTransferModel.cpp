#include "ui/pages/ServedTransferModel.h"

namespace velodar {

CServedTransferModel::CServedTransferModel(QObject* parent)
    : TSnapshotTableModel(SERVED_COLUMNS, &ServedColumn, parent) {}

bool CServedTransferModel::SameItem(const CServedRow& a, const CServedRow& b) const {
    return a.key.peerId == b.key.peerId && a.key.name == b.key.name && a.key.size == b.key.size &&
           a.key.direction == b.key.direction;
}

int CServedTransferModel::ImageOf(const CServedRow& row, int column) const {
    if (column == SERVED_COL_STATE)
        return row.stateImage;
    if (column == SERVED_COL_DIRECTION)
        return row.directionImage;
    return -1;
}

QVariant CServedTransferModel::RoleData(const CServedRow& row, int role) const {
    switch (role) {
    case PeerIdRole:
        return QString::fromStdString(row.key.peerId);
    case NameRole:
        return QString::fromStdString(row.key.name);
    case SizeRole:
        return static_cast<qlonglong>(row.key.size);
    case DirectionRole:
        return row.key.direction;
    case StateRole:
        return row.state;
    default:
        return {};
    }
}

} // namespace velodar
