#pragma once
// The explorer's entry list: a table over value rows, the shared folders of
// the root view or the entries of one folder. A listing's rows arrive in
// runs, each appended as one insertion; a sort reorders the rows in one
// layout change with the selection and the current row kept on their
// entries; a new listing removes the old rows at once. Nothing is ever
// reset, and no cell is an object of its own.
//
// Window thread only.

#include "ui/pages/RowMovingTableModel.h"

#include <QIcon>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace velodar {

struct CExplorerEntryRow {
    QString name; // the entry's own name (identity, never the shown text)
    bool folder = false;
    std::uint64_t size = 0; // a file's size
    int bits = 0;           // a shared folder's rights
    QIcon icon;
    std::array<QString, 3> texts;
};

class CExplorerEntryModel : public CRowMovingTableModel {
public:
    static constexpr int kColumns = 3;
    // Item data of the rows: identity never comes from the shown text.
    static constexpr int kNameRole = Qt::UserRole + 1;   // QString: the entry's own name
    static constexpr int kFolderRole = Qt::UserRole + 2; // bool: a folder (or a shared folder)
    static constexpr int kSizeRole = Qt::UserRole + 3;   // qulonglong: a file's size
    static constexpr int kBitsRole = Qt::UserRole + 4;   // int: a shared folder's rights

    explicit CExplorerEntryModel(QObject* parent = nullptr);

    // The header of the root view (folder, description, rights) or of a
    // folder (name, kind, size); the rows go.
    void SetColumns(bool rootView);
    void Clear();
    // Appends the rows, in their order, as one insertion.
    void Append(std::vector<CExplorerEntryRow> rows);
    // Sorts by a column's text as CListSortHelper kind (ascending or not);
    // the order is stable, and the persistent indexes (selection, current
    // row) stay on their entries.
    void Sort(int column, bool ascending, int kind);

    const CExplorerEntryRow* Row(int row) const;
    const std::vector<CExplorerEntryRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<CExplorerEntryRow> m_rows;
    bool m_rootView = false;
};

} // namespace velodar
