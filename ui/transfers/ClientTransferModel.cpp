#include "ui/transfers/ClientTransferModel.h"

#include <utility>

namespace velodar {

namespace {

// Removed and inserted ranges one build may bring as edits of their own.
constexpr std::size_t kMostRangesEdited = 32;

int CountOf(const std::vector<CRowRange>& ranges) {
    int n = 0;
    for (const CRowRange& r : ranges)
        n += r.count;
    return n;
}

// Ranges ascending and apart, inside [0, size).
bool Fits(const std::vector<CRowRange>& ranges, std::size_t size) {
    int next = 0;
    for (const CRowRange& r : ranges) {
        if (r.count <= 0 || r.first < next || static_cast<std::size_t>(r.first) + static_cast<std::size_t>(r.count) > size)
            return false;
        next = r.first + r.count + 1;
    }
    return true;
}

// Whether row is in one of the ranges; *at walks forward with ascending rows.
bool InRanges(const std::vector<CRowRange>& ranges, std::size_t* at, int row) {
    while (*at < ranges.size() && ranges[*at].first + ranges[*at].count <= row)
        ++*at;
    return *at < ranges.size() && ranges[*at].first <= row;
}

} // namespace

CClientTransferModel::CClientTransferModel(QObject* parent)
    : TSnapshotTableModel(CLIENT_COLUMNS, &ClientColumn, parent) {}

std::string CClientTransferModel::ItemKey(const CClientRow& row) const { return ClientItemKey(row); }

int CClientTransferModel::rowCount(const QModelIndex& parent) const {
    if (!m_editing)
        return TSnapshotTableModel::rowCount(parent);
    return parent.isValid() ? 0 : m_count;
}

QVariant CClientTransferModel::data(const QModelIndex& index, int role) const {
    if (!m_editing)
        return TSnapshotTableModel::data(index, role);
    if (!index.isValid() || index.row() < 0 || index.row() >= m_count)
        return {};
    return TSnapshotTableModel::data(createIndex(StoredRow(index.row()), index.column()), role);
}

int CClientTransferModel::StoredRow(int row) const {
    for (auto r = m_skipped.rbegin(); r != m_skipped.rend() && r->first <= row; ++r)
        row += r->count;
    return row;
}

void CClientTransferModel::ApplyEdits(const std::vector<CClientRow>& rows, const std::vector<std::string>& keys,
                                      const CRowEdits& edits) {
    std::vector<CClientRow>& shown = ShownRows();
    std::vector<std::string>& shownKeys = ShownKeys();
    const std::size_t kept = shown.size() - static_cast<std::size_t>(CountOf(edits.removed));
    if (keys.size() != rows.size() || shownKeys.size() != shown.size() || !Fits(edits.removed, shown.size()) ||
        !Fits(edits.inserted, rows.size()) || !Fits(edits.changed, rows.size()) ||
        kept + static_cast<std::size_t>(CountOf(edits.inserted)) != rows.size()) {
        SetRows(rows, keys);
        return;
    }
    // Rows gone all over the list (every other item finished and removed):
    // the view would lay the whole list out again for each range. They are
    // gathered at the end in one move and removed at once.
    if (edits.removed.size() > kMostRangesEdited) {
        RemoveScattered(edits.removed);
        CRowEdits rest = edits;
        rest.removed.clear();
        ApplyEdits(rows, keys, rest);
        return;
    }
    // Rows come all over the list: the list is brought over whole.
    if (edits.inserted.size() > kMostRangesEdited) {
        SetRows(rows, keys);
        return;
    }

    // Removals, the last range first: the rows before a range keep their
    // numbers. The stored rows go in one pass at the end.
    m_editing = true;
    m_count = static_cast<int>(shown.size());
    m_skipped.clear();
    for (auto r = edits.removed.rbegin(); r != edits.removed.rend(); ++r) {
        beginRemoveRows({}, r->first, r->first + r->count - 1);
        m_count -= r->count;
        m_skipped.push_back(*r);
        endRemoveRows();
    }

    if (!edits.removed.empty() || !edits.inserted.empty()) {
        // The rows that stay, in order, then the new rows between them: the
        // stored rows become the new ones in one pass, the inserted ones
        // still skipped until their insertion.
        std::vector<CClientRow> next;
        std::vector<std::string> nextKeys;
        next.reserve(rows.size());
        nextKeys.reserve(rows.size());
        std::size_t gone = 0, added = 0, changed = 0, old = 0;
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (InRanges(edits.inserted, &added, static_cast<int>(j))) {
                next.push_back(rows[j]);
                nextKeys.push_back(keys[j]);
                continue;
            }
            while (InRanges(edits.removed, &gone, static_cast<int>(old)))
                ++old;
            next.push_back(InRanges(edits.changed, &changed, static_cast<int>(j)) ? rows[j] : std::move(shown[old]));
            nextKeys.push_back(std::move(shownKeys[old]));
            ++old;
        }
        shown = std::move(next);
        shownKeys = std::move(nextKeys);
        m_skipped.assign(edits.inserted.rbegin(), edits.inserted.rend());
        for (const CRowRange& r : edits.inserted) {
            beginInsertRows({}, r.first, r.first + r.count - 1);
            m_count += r.count;
            m_skipped.pop_back();
            endInsertRows();
        }
    } else {
        for (const CRowRange& r : edits.changed)
            for (int j = r.first; j < r.first + r.count; ++j)
                shown[static_cast<std::size_t>(j)] = rows[static_cast<std::size_t>(j)];
    }
    m_editing = false;
    m_skipped.clear();

    // Rows changed all over the list come as one change of their span.
    if (edits.changed.size() > kMostRangesEdited) {
        const CRowRange& last = edits.changed.back();
        emit dataChanged(index(edits.changed.front().first, 0), index(last.first + last.count - 1, CLIENT_COLUMNS - 1));
        return;
    }
    for (const CRowRange& r : edits.changed)
        emit dataChanged(index(r.first, 0), index(r.first + r.count - 1, CLIENT_COLUMNS - 1));
}

void CClientTransferModel::RemoveScattered(const std::vector<CRowRange>& removed) {
    // In place, the rows that stay moved forward in order: a copy of a long
    // list would cost the window more than the move itself. A row that goes
    // is at the end after the move, wherever its persistent index points.
    std::vector<CClientRow>& shown = ShownRows();
    std::vector<std::string>& shownKeys = ShownKeys();
    const int n = static_cast<int>(shown.size());
    const int kept = n - CountOf(removed);
    std::vector<int> to(static_cast<std::size_t>(n));
    int next = 0, tail = kept;
    std::size_t at = 0;
    for (int i = 0; i < n; ++i)
        to[static_cast<std::size_t>(i)] = InRanges(removed, &at, i) ? tail++ : next++;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    for (int i = 0; i < n; ++i) {
        const int j = to[static_cast<std::size_t>(i)];
        // Swapped, so the rows at the end stay whole rows until they go.
        if (j < kept && j != i) {
            std::swap(shown[static_cast<std::size_t>(j)], shown[static_cast<std::size_t>(i)]);
            std::swap(shownKeys[static_cast<std::size_t>(j)], shownKeys[static_cast<std::size_t>(i)]);
        }
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.push_back(this->index(to[static_cast<std::size_t>(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows at the end are the ones that go.
    beginRemoveRows({}, kept, n - 1);
    shown.erase(shown.begin() + kept, shown.end());
    shownKeys.erase(shownKeys.begin() + kept, shownKeys.end());
    endRemoveRows();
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
