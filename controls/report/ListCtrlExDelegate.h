#pragma once
// Paints every cell of a CListCtrlEx, its texts shown as every window shows
// names (ShownText). Window thread only.

#include "controls/skin/PlainText.h"

namespace velodar {

class CListCtrlEx;

class CListCtrlExDelegate : public CShownTextDelegate {
    Q_OBJECT
public:
    explicit CListCtrlExDelegate(CListCtrlEx* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CListCtrlEx* m_list;
};

} // namespace velodar
