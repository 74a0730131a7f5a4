#include "ui/transfers/ClientTransferModel.h"

namespace velodar {

CClientTransferModel::CClientTransferModel(QObject* parent)
    : TSnapshotTableModel(CLIENT_COLUMNS, &ClientColumn, parent) {}

std::string CClientTransferModel::ItemKey(const CClientRow& row) const {
    return row.peerId + '\0' + row.name + '\0' + std::to_string(row.mode);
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
