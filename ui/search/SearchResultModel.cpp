/*
 * Keeps the search answers as a flat Qt table. Each entry holds the received row and its seven
 * column texts, which are built once when the batch is added. The display role reads those stored
 * texts, while the identity roles read the row itself. AddRows appends a batch under one
 * begin/endInsertRows pair and Clear resets the model. SortByColumn reorders whole entries between
 * layoutAboutToBeChanged and layoutChanged, and remaps the persistent indexes so selections follow
 * their rows.
 */
#include "ui/search/SearchResultModel.h"

#include "controls/report/ListSortHelper.h"
#include "ui/pages/PageLook.h"
#include "ui/search/SearchTexts.h"

#include <algorithm>
#include <numeric>

namespace velodar {

// Only the invisible root has children, so any valid parent reports none.
int CSearchResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CSearchResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : SEARCH_COLUMNS; }

QVariant CSearchResultModel::data(const QModelIndex& index, int role) const {
    // Row() returns null for any out-of-range row, including the -1 of an invalid index, so this
    // one check covers both cases.
    const CSearchRow* row = Row(index.row());
    if (!row || index.column() < 0 || index.column() >= SEARCH_COLUMNS)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows[static_cast<size_t>(index.row())].texts[index.column()];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(SearchColumn(index.column()).alignment) | Qt::AlignVCenter);
    case Qt::DecorationRole:
        // Only the name column has an icon, and a file's icon is looked up by the received name,
        // not by the masked shownName.
        if (index.column() != SEARCH_COL_NAME)
            return {};
        return row->IsFolder() ? CFileIconCache::Instance().ForFolder()
                               : CFileIconCache::Instance().ForFile(QString::fromStdString(row->name));
    case SEARCH_ROLE_OWNER:
        return QString::fromStdString(row->userId);
    case SEARCH_ROLE_NAME:
        return QString::fromStdString(row->name);
    case SEARCH_ROLE_PATH:
        return QString::fromStdString(row->path);
    case SEARCH_ROLE_SIZE:
        return QVariant::fromValue<qulonglong>(row->size);
    case SEARCH_ROLE_TYPE:
        return static_cast<uint>(row->type);
    default:
        return {};
    }
}

QVariant CSearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= SEARCH_COLUMNS)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(SearchColumn(section).title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(SearchColumn(section).alignment) | Qt::AlignVCenter);
    return {};
}

void CSearchResultModel::AddRows(std::vector<CSearchRow> rows) {
    if (rows.empty())
        return;
    // The first new row is taken before any push, so a table of 3 rows that gets a batch of 2
    // announces rows 3..4.
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (CSearchRow& row : rows) {
        CEntry e;
        // The name column shows the masked name, while SEARCH_ROLE_NAME still hands commands the
        // name as received.
        e.texts[SEARCH_COL_NAME] = QString::fromStdString(row.shownName);
        e.texts[SEARCH_COL_TYPE] = row.IsFolder() ? QStringLiteral("폴더") : QString();
        e.texts[SEARCH_COL_EXT] = QString::fromStdString(row.ext);
        e.texts[SEARCH_COL_PATH] = QString::fromStdString(PathText(row.path));
        e.texts[SEARCH_COL_SIZE] = QString::fromStdString(SizeText(row.size));
        e.texts[SEARCH_COL_OWNER] = QString::fromStdString(row.userId);
        e.texts[SEARCH_COL_PING] = QString::number(row.ping);
        // The row moves into the entry only after every text has been read from it, because
        // reading a moved-from row would give empty texts.
        e.row = std::move(row);
        m_rows.push_back(std::move(e));
    }
    endInsertRows();
}

void CSearchResultModel::Clear() {
    // An empty table is not reset, so views get no reset signal for nothing.
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CSearchResultModel::SortByColumn(int column, bool ascending) {
    if (column < 0 || column >= SEARCH_COLUMNS || m_rows.size() < 2)
        return;
    const int kind = SearchColumn(column).sortKind;
    // The helper takes the negated kind for descending order.
    const int sortValue = ascending ? kind : -kind;
    std::vector<QString> texts;
    texts.reserve(m_rows.size());
    for (const CEntry& e : m_rows)
        texts.push_back(e.texts[column]);
    // As the list sorter orders its rows.
    const std::vector<int> order = CListSortHelper::Order(texts, sortValue);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order[i] is the old row that lands at position i, and newRowOf inverts it: order {2,0,1}
    // gives newRowOf {1,2,0}, so old row 0 becomes row 1.
    std::vector<int> newRowOf(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    // Persistent indexes are mapped before the entries move, and index() only needs the row count,
    // which does not change.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after.push_back(index(newRowOf[static_cast<size_t>(i.row())], i.column()));
    std::vector<CEntry> sorted;
    sorted.reserve(m_rows.size());
    for (int r : order)
        sorted.push_back(std::move(m_rows[static_cast<size_t>(r)]));
    m_rows = std::move(sorted);
    // The persistent indexes are updated before layoutChanged, so views relayout with selections
    // already on their rows' new places.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const CSearchRow* CSearchResultModel::Row(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    // The pointer is good only until the next AddRows, Clear or sort, any of which may move or
    // drop the entries.
    return &m_rows[static_cast<size_t>(row)].row;
}

QString CSearchResultModel::Text(int row, int column) const {
    if (!Row(row) || column < 0 || column >= SEARCH_COLUMNS)
        return {};
    return m_rows[static_cast<size_t>(row)].texts[column];
}

} // namespace velodar
