#include "ui/pages/ServedTransferModel.h"

namespace velodar {

namespace {

bool SameEntry(const CServedRow& a, const CServedRow& b) {
    return a.key.peerId == b.key.peerId && a.key.name == b.key.name && a.key.size == b.key.size &&
           a.key.direction == b.key.direction;
}

} // namespace

CServedTransferModel::CServedTransferModel(QObject* parent) : QAbstractTableModel(parent) {}

void CServedTransferModel::SetRows(const std::vector<CServedRow>& rows) {
    bool same = rows.size() == m_rows.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = SameEntry(rows[i], m_rows[i]);
    if (!same) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    m_rows = rows;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, SERVED_COLUMNS - 1));
}

const CServedRow* CServedTransferModel::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

int CServedTransferModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CServedTransferModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SERVED_COLUMNS;
}

QVariant CServedTransferModel::data(const QModelIndex& index, int role) const {
    const CServedRow* row = Row(index.row());
    if (!row || index.column() < 0 || index.column() >= SERVED_COLUMNS)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row->texts[static_cast<std::size_t>(index.column())]);
    case Qt::DecorationRole:
        if (index.column() == SERVED_COL_STATE)
            return m_images.Icon(row->stateImage);
        if (index.column() == SERVED_COL_DIRECTION)
            return m_images.Icon(row->directionImage);
        return {};
    case Qt::TextAlignmentRole:
        return ServedColumn(index.column()).alignment;
    case PeerIdRole:
        return QString::fromStdString(row->key.peerId);
    case NameRole:
        return QString::fromStdString(row->key.name);
    case SizeRole:
        return static_cast<qlonglong>(row->key.size);
    case DirectionRole:
        return row->key.direction;
    case StateRole:
        return row->state;
    default:
        return {};
    }
}

QVariant CServedTransferModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= SERVED_COLUMNS)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(ServedColumn(section).title);
    if (role == Qt::TextAlignmentRole)
        return ServedColumn(section).alignment;
    return {};
}

} // namespace velodar
