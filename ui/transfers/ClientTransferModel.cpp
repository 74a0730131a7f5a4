#include "ui/transfers/ClientTransferModel.h"

namespace velodar {

CClientTransferModel::CClientTransferModel(QObject* parent)
    : TSnapshotTableModel(CLIENT_COLUMNS, &ClientColumn, parent) {}

bool CClientTransferModel::SameItem(const CClientRow& a, const CClientRow& b) const {
    return a.peerId == b.peerId && a.name == b.name && a.mode == b.mode;
}

int CClientTransferModel::ImageOf(const CClientRow& row, int column) const {
    if (column == CLIENT_COL_STATE)
        return row.stateImage;
    if (column == CLIENT_COL_MODE)
        return row.modeImage;
    return -1;
}

QVariant CClientTransferModel::RoleData(const CClientRow& row, int role) const {
    switch (role) {
    case PeerIdRole:
        return QString::fromStdString(row.peerId);
    case NameRole:
        return QString::fromStdString(row.name);
    case SizeRole:
        return static_cast<qlonglong>(row.size);
    case ModeRole:
        return row.mode;
    case StateRole:
        return row.state;
    case LocalPathRole:
        return QString::fromStdString(row.localPath);
    default:
        return {};
    }
}

} // namespace velodar
