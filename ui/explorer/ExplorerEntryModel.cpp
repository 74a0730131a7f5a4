/*
 * Keeps the explorer's entries as a vector of value rows and tells views of every change through
 * row insertions, removals and moves, never a reset. SetColumns clears the rows and picks the root
 * or folder header set. Append adds a run as one insertion. Sort builds a target place for each
 * row and hands it to the base class's MoveRows. data serves text, icon and alignment in every
 * column, but the identity roles only in column 0.
 */
#include "ui/explorer/ExplorerEntryModel.h"

#include "controls/report/ListSortHelper.h"

#include <iterator>

namespace velodar {

CExplorerEntryModel::CExplorerEntryModel(QObject* parent) : CRowMovingTableModel(parent) {}

void CExplorerEntryModel::SetColumns(bool rootView) {
    Clear();
    // The rows are always cleared, but the header change is signalled only when the view kind
    // actually changes.
    if (m_rootView != rootView) {
        m_rootView = rootView;
        emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    }
}

void CExplorerEntryModel::Clear() {
    // An empty vector would give beginRemoveRows the range 0 to -1, so it returns early.
    if (m_rows.empty())
        return;
    beginRemoveRows({}, 0, static_cast<int>(m_rows.size()) - 1);
    m_rows.clear();
    endRemoveRows();
}

void CExplorerEntryModel::Append(std::vector<CExplorerEntryRow> rows) {
    if (rows.empty())
        return;
    const int at = static_cast<int>(m_rows.size());
    // With 5 rows already present and 3 arriving, rows 5 through 7 are announced.
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void CExplorerEntryModel::Sort(int column, bool ascending, int kind) {
    if (column < 0 || column >= kColumns || m_rows.size() < 2)
        return;
    std::vector<QString> texts;
    texts.reserve(m_rows.size());
    for (const CExplorerEntryRow& row : m_rows)
        texts.push_back(row.texts[static_cast<std::size_t>(column)]);
    // order[i]: the row that goes to place i.
    const std::vector<int> order = CListSortHelper::Order(texts, ascending ? kind : -kind);
    // This inverts order into a target place per row: order {2,0,1} gives placeOf {1,2,0}.
    std::vector<int> placeOf(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        placeOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    MoveRows(m_rows, placeOf);
}

const CExplorerEntryRow* CExplorerEntryModel::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

int CExplorerEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CExplorerEntryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CExplorerEntryModel::data(const QModelIndex& index, int role) const {
    const CExplorerEntryRow* row = Row(index.row());
    if (!row || index.column() < 0 || index.column() >= kColumns)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->texts[static_cast<std::size_t>(index.column())];
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(row->icon) : QVariant();
    case Qt::TextAlignmentRole:
        // Cells take the header's alignment, so a column and its header line up.
        return headerData(index.column(), Qt::Horizontal, role);
    default:
        break;
    }
    // Identity roles are answered only on column 0, so callers must ask that column.
    if (index.column() != 0)
        return {};
    switch (role) {
    case kNameRole: return row->name;
    case kFolderRole: return row->folder;
    case kSizeRole: return row->folder ? QVariant() : QVariant::fromValue<qulonglong>(row->size);
    // Rights exist only for shared folders, so a folder listing returns nothing.
    case kBitsRole: return m_rootView ? QVariant(row->bits) : QVariant();
    default: return {};
    }
}

QVariant CExplorerEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole) {
        static const QString root[kColumns] = {QStringLiteral("폴더"), QStringLiteral("설명"), QStringLiteral("권한")};
        static const QString folder[kColumns] = {QStringLiteral("이름"), QStringLiteral("종류"),
                                                 QStringLiteral("크기(byte)")};
        return (m_rootView ? root : folder)[section];
    }
    if (role == Qt::TextAlignmentRole) {
        // The root view aligns all columns left; a folder view aligns the name left and the kind
        // and size right.
        const Qt::Alignment align = (m_rootView || section == 0) ? Qt::AlignLeft : Qt::AlignRight;
        return int(align | Qt::AlignVCenter);
    }
    return {};
}

} // namespace velodar
