#pragma once
// Paints every cell of a CListCtrlEx. Window thread only.

#include <QStyledItemDelegate>

namespace velodar {

class CListCtrlEx;

class CListCtrlExDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CListCtrlExDelegate(CListCtrlEx* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CListCtrlEx* m_list;
};

} // namespace velodar
