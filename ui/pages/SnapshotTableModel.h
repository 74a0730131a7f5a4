#pragma once
// A table over copied rows. Each new copy updates the table in place: rows
// whose item left the copy are removed, new items' rows are inserted, rows
// that moved move, and every row's texts change in place; the selection and
// the current row stay on their items, and the views never see a reset. At
// most two layout changes, one removal and one insertion a copy, whatever
// the number of rows. The derived model says what identifies a row's item
// (two rows of one key are told apart by their order), which image a cell
// carries and the row's identity roles. Window thread only.

#include "controls/skin/ImageList.h"
#include "ui/pages/RowMovingTableModel.h"
#include "ui/pages/TransferListTexts.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace velodar {

// The rows' keys, each made unique by its occurrence among equal keys (two
// rows of one item are told apart by their order). itemKey(row) names the
// row's item.
template <class TRow, class FItemKey>
std::vector<std::string> SnapshotRowKeys(const std::vector<TRow>& rows, FItemKey itemKey) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    std::unordered_map<std::string, int> seen;
    for (const TRow& row : rows) {
        std::string key = itemKey(row);
        const int n = seen[key]++;
        key += '\x1f';
        key += std::to_string(n);
        keys.push_back(std::move(key));
    }
    return keys;
}

// TRow holds `texts`, one display text a column.
template <class TRow>
class TSnapshotTableModel : public CRowMovingTableModel {
public:
    using ColumnSpecOf = const CTableColumnSpec& (*)(int column);

    void SetRows(const std::vector<TRow>& rows) { SetRows(rows, KeysOf(rows)); }
    // The same with the rows' keys made already (SnapshotRowKeys of them).
    void SetRows(const std::vector<TRow>& rows, std::vector<std::string> newKeys) {
        if (newKeys.size() != rows.size())
            newKeys = KeysOf(rows);
        if (m_keys != newKeys) {
            std::vector<std::string> keys = m_keys;
            std::unordered_map<std::string, int> newRowOf;
            newRowOf.reserve(newKeys.size());
            for (std::size_t j = 0; j < newKeys.size(); ++j)
                newRowOf.emplace(newKeys[j], static_cast<int>(j));
            RemoveGone(newRowOf, &keys);
            InsertNew(rows, newKeys, &keys);
            std::vector<int> to(keys.size());
            bool moved = false;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                to[i] = newRowOf.at(keys[i]);
                moved = moved || to[i] != static_cast<int>(i);
            }
            if (moved)
                this->MoveRows(m_rows, to);
        }
        m_rows = rows;
        m_keys = std::move(newKeys);
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, m_columns - 1));
    }
    const std::vector<TRow>& Rows() const { return m_rows; }
    const TRow* Row(int row) const {
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return nullptr;
        return &m_rows[static_cast<std::size_t>(row)];
    }
    // The images the cells name (16 x 15).
    void SetImages(const CImageList& images) { m_images = images; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        const TRow* row = Row(index.row());
        if (!row || index.column() < 0 || index.column() >= m_columns)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(row->texts[static_cast<std::size_t>(index.column())]);
        case Qt::DecorationRole: {
            const int image = ImageOf(*row, index.column());
            if (image < 0)
                return {};
            return m_images.Icon(image);
        }
        case Qt::TextAlignmentRole:
            return m_columnSpec(index.column()).alignment;
        default:
            return RoleData(*row, role);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(m_columnSpec(section).title);
        if (role == Qt::TextAlignmentRole)
            return m_columnSpec(section).alignment;
        return {};
    }

protected:
    TSnapshotTableModel(int columns, ColumnSpecOf columnSpec, QObject* parent)
        : CRowMovingTableModel(parent), m_columns(columns), m_columnSpec(columnSpec) {}

    // What identifies the row's item across copies.
    virtual std::string ItemKey(const TRow& row) const = 0;
    // The image of a cell; negative for none.
    virtual int ImageOf(const TRow& row, int column) const = 0;
    // The row's identity under roles past the display ones; {} for others.
    virtual QVariant RoleData(const TRow& row, int role) const = 0;

    // For a derived model that brings its rows up to date by an edit script
    // of its own: the shown rows and their keys (SnapshotRowKeys of them),
    // changed together and only between the matching signals.
    std::vector<TRow>& ShownRows() { return m_rows; }
    std::vector<std::string>& ShownKeys() { return m_keys; }

private:
    std::vector<std::string> KeysOf(const std::vector<TRow>& rows) const {
        return SnapshotRowKeys(rows, [this](const TRow& row) { return ItemKey(row); });
    }
    // Removes the rows whose key the new copy lacks: one range as it is;
    // scattered ones are first gathered at the end, then removed at once.
    void RemoveGone(const std::unordered_map<std::string, int>& newRowOf, std::vector<std::string>* keys) {
        const std::size_t n = keys->size();
        std::vector<bool> gone(n);
        std::size_t first = n, last = 0, count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            gone[i] = newRowOf.find((*keys)[i]) == newRowOf.end();
            if (gone[i]) {
                first = std::min(first, i);
                last = i;
                ++count;
            }
        }
        if (count == 0)
            return;
        if (last - first + 1 != count) {
            std::vector<int> to(n);
            int kept = 0;
            int tail = static_cast<int>(n - count);
            std::vector<std::string> gathered(n);
            for (std::size_t i = 0; i < n; ++i) {
                to[i] = gone[i] ? tail++ : kept++;
                gathered[static_cast<std::size_t>(to[i])] = std::move((*keys)[i]);
            }
            *keys = std::move(gathered);
            this->MoveRows(m_rows, to);
            first = n - count;
            last = n - 1;
        }
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                     m_rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        keys->erase(keys->begin() + static_cast<std::ptrdiff_t>(first),
                    keys->begin() + static_cast<std::ptrdiff_t>(last) + 1);
        endRemoveRows();
    }
    // Appends, in one insertion, the new copy's rows whose key is not shown.
    void InsertNew(const std::vector<TRow>& rows, const std::vector<std::string>& newKeys,
                   std::vector<std::string>* keys) {
        std::unordered_map<std::string, bool> shown;
        shown.reserve(keys->size());
        for (const std::string& key : *keys)
            shown.emplace(key, true);
        std::vector<std::size_t> added;
        for (std::size_t j = 0; j < newKeys.size(); ++j)
            if (shown.find(newKeys[j]) == shown.end())
                added.push_back(j);
        if (added.empty())
            return;
        const int at = static_cast<int>(m_rows.size());
        beginInsertRows({}, at, at + static_cast<int>(added.size()) - 1);
        for (std::size_t j : added) {
            m_rows.push_back(rows[j]);
            keys->push_back(newKeys[j]);
        }
        endInsertRows();
    }

    std::vector<TRow> m_rows;
    // The shown rows' keys, kept with them so a copy computes only its own.
    std::vector<std::string> m_keys;
    CImageList m_images;
    int m_columns;
    ColumnSpecOf m_columnSpec;
};

} // namespace velodar
