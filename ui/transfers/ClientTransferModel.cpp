#include "ui/transfers/ClientTransferModel.h"

namespace velodar {

namespace {

bool SameItem(const CClientRow& a, const CClientRow& b) {
    return a.peerId == b.peerId && a.name == b.name && a.mode == b.mode;
}

} // namespace

CClientTransferModel::CClientTransferModel(QObject* parent) : QAbstractTableModel(parent) {}

void CClientTransferModel::SetRows(const std::vector<CClientRow>& rows) {
    bool same = rows.size() == m_rows.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = SameItem(rows[i], m_rows[i]);
    if (!same) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    m_rows = rows;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, CLIENT_COLUMNS - 1));
}

const CClientRow* CClientTransferModel::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

int CClientTransferModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CClientTransferModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CLIENT_COLUMNS;
}

QVariant CClientTransferModel::data(const QModelIndex& index, int role) const {
    const CClientRow* row = Row(index.row());
    if (!row || index.column() < 0 || index.column() >= CLIENT_COLUMNS)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row->texts[static_cast<std::size_t>(index.column())]);
    case Qt::DecorationRole:
        if (index.column() == CLIENT_COL_STATE)
            return m_images.Icon(row->stateImage);
        if (index.column() == CLIENT_COL_MODE)
            return m_images.Icon(row->modeImage);
        return {};
    case Qt::TextAlignmentRole:
        return ClientColumn(index.column()).alignment;
    case PeerIdRole:
        return QString::fromStdString(row->peerId);
    case NameRole:
        return QString::fromStdString(row->name);
    case SizeRole:
        return static_cast<qlonglong>(row->size);
    case ModeRole:
        return row->mode;
    case StateRole:
        return row->state;
    case LocalPathRole:
        return QString::fromStdString(row->localPath);
    default:
        return {};
    }
}

QVariant CClientTransferModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= CLIENT_COLUMNS)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(ClientColumn(section).title);
    if (role == Qt::TextAlignmentRole)
        return ClientColumn(section).alignment;
    return {};
}

} // namespace velodar
