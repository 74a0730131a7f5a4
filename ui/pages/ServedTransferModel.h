#pragma once
// The transfer list's table over copied rows. A new copy with the same
// entries in the same order changes the rows in place (the selection
// stays); any other copy resets the table. Window thread only.

#include "controls/skin/ImageList.h"
#include "ui/pages/ServerOpTexts.h"

#include <QAbstractTableModel>

#include <vector>

namespace velodar {

class CServedTransferModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's peer ID, name, size and direction as item data.
    enum ERole : int {
        PeerIdRole = Qt::UserRole + 10,
        NameRole,
        SizeRole,
        DirectionRole,
        StateRole,
    };

    explicit CServedTransferModel(QObject* parent = nullptr);

    void SetRows(const std::vector<CServedRow>& rows);
    const CServedRow* Row(int row) const;
    // The images of the state and direction columns (16 x 15).
    void SetImages(const CImageList& images) { m_images = images; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<CServedRow> m_rows;
    CImageList m_images;
};

} // namespace velodar
