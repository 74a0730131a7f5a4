/*
 * Adapts copied transfer rows to the snapshot table model: each row is matched across copies by a
 * key of peer, name, size and direction, the state and direction columns give images, and extra
 * roles expose the key fields and the state.
 */
#include "ui/pages/ServedTransferModel.h"

namespace velodar {

CServedTransferModel::CServedTransferModel(QObject* parent)
    : TSnapshotTableModel(SERVED_COLUMNS, &ServedColumn, parent) {}

std::string CServedTransferModel::ItemKey(const CServedRow& row) const {
    // NUL separators keep fields apart, so peer "ab" with name "c" gets a different key from peer
    // "a" with name "bc".
    return row.key.peerId + '\0' + row.key.name + '\0' + std::to_string(row.key.size) + '\0' +
           std::to_string(row.key.direction);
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
