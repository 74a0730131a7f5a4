#pragma once
// The selected peer's transfers as a table over copied rows, updated in
// place by each new copy (the selection and the current row stay on their
// items). An item is its peer, name and mode. Window thread only.
//
// Besides a whole copy (SetRows, which compares the copy with the rows
// shown), it takes a build's edit script (ApplyEdits): the window then
// touches only the rows that changed.

#include "ui/pages/SnapshotTableModel.h"
#include "ui/transfers/ClientRowsBuilder.h"
#include "ui/transfers/TransferTexts.h"

namespace velodar {

class CClientTransferModel : public TSnapshotTableModel<CClientRow> {
    Q_OBJECT
public:
    // The row's identity as item data.
    enum ERole : int {
        PeerIdRole = Qt::UserRole + 10,
        NameRole,
        SizeRole,
        ModeRole,
        StateRole,
        LocalPathRole,
    };

    explicit CClientTransferModel(QObject* parent = nullptr);

    // From the rows shown (the build the edits lead from) to rows: each
    // removed range goes with its own removal, the last first; each
    // inserted range comes with its own insertion, the first first; the
    // changed rows change in place, one change a run. keys are the rows'
    // (SnapshotRowKeys with ClientItemKey). Edits that do not fit the rows
    // shown fall back to SetRows.
    void ApplyEdits(const std::vector<CClientRow>& rows, const std::vector<std::string>& keys,
                    const CRowEdits& edits);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    std::string ItemKey(const CClientRow& row) const override;
    // The state and mode columns carry images.
    int ImageOf(const CClientRow& row, int column) const override;
    QVariant RoleData(const CClientRow& row, int role) const override;

private:
    // Removed ranges of the rows shown, many: gathered at the end in one
    // move, then removed in one go.
    void RemoveScattered(const std::vector<CRowRange>& removed);
    // While edits are applied: the stored row that a row of the table is.
    int StoredRow(int row) const;

    bool m_editing = false;
    int m_count = 0; // the table's rows while edits are applied
    // While edits are applied, the stored rows the table does not hold (yet
    // or any more), last range first.
    std::vector<CRowRange> m_skipped;
};

} // namespace velodar
