#pragma once
// A table over copied rows. A new copy whose rows are the same items in the
// same order changes the rows in place (the selection stays); any other copy
// resets the table. The derived model says what makes two rows the same
// item, which image a cell carries and the row's identity roles. Window
// thread only.

#include "controls/skin/ImageList.h"
#include "ui/pages/TransferListTexts.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <vector>

namespace velodar {

// TRow holds `texts`, one display text a column.
template <class TRow>
class TSnapshotTableModel : public QAbstractTableModel {
public:
    using ColumnSpecOf = const CTableColumnSpec& (*)(int column);

    void SetRows(const std::vector<TRow>& rows) {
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
        : QAbstractTableModel(parent), m_columns(columns), m_columnSpec(columnSpec) {}

    // Whether two rows show the same item, so a new copy updates in place.
    virtual bool SameItem(const TRow& a, const TRow& b) const = 0;
    // The image of a cell; negative for none.
    virtual int ImageOf(const TRow& row, int column) const = 0;
    // The row's identity under roles past the display ones; {} for others.
    virtual QVariant RoleData(const TRow& row, int role) const = 0;

private:
    std::vector<TRow> m_rows;
    CImageList m_images;
    int m_columns;
    ColumnSpecOf m_columnSpec;
};

} // namespace velodar
