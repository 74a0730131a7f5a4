#pragma once
// The selected peer's transfers as a table over copied rows. A new copy with
// the same items in the same order changes the rows in place (the selection
// stays); any other copy resets the table. Window thread only.

#include "controls/skin/ImageList.h"
#include "ui/transfers/TransferTexts.h"

#include <QAbstractTableModel>

#include <vector>

namespace velodar {

class CClientTransferModel : public QAbstractTableModel {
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

    void SetRows(const std::vector<CClientRow>& rows);
    const std::vector<CClientRow>& Rows() const { return m_rows; }
    const CClientRow* Row(int row) const;
    // The images of the state and mode columns (16 x 15).
    void SetImages(const CImageList& images) { m_images = images; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<CClientRow> m_rows;
    CImageList m_images;
};

} // namespace velodar
