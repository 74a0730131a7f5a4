/*
 * Paints each cell of the report list and reports its size, taking colours, the progress column,
 * icon columns and cut mode from its CListCtrlEx and the geometry from CListCtrlExCell. Every cell
 * is first filled with the normal or selection background. The progress column then gets a framed
 * bar with its text, other columns get text cut to fit, and icon columns get an icon on top. The
 * painter's state is saved and restored around each cell.
 */
#include "controls/report/ListCtrlExDelegate.h"

#include "controls/report/ListCtrlEx.h"
#include "controls/report/ListCtrlExCell.h"
#include "controls/skin/PlainText.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPainter>

namespace velodar {

namespace {

Qt::Alignment ColumnAlignment(const QModelIndex& index) {
    QVariant v = index.model()->headerData(index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
    // Without a header alignment the column is left-aligned; vertical flags are masked off so
    // callers add their own.
    Qt::Alignment a = v.isValid() ? Qt::Alignment(v.toInt()) : Qt::Alignment(Qt::AlignLeft);
    return a & Qt::AlignHorizontal_Mask;
}

} // namespace

CListCtrlExDelegate::CListCtrlExDelegate(CListCtrlEx* list) : CShownTextDelegate(list), m_list(list) {}

QSize CListCtrlExDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // As wide as paint() needs to show the text whole, so a column sized to
    // its contents cuts nothing.
    if (index.column() != m_list->GetProgressColumn()) {
        const bool iconColumn = m_list->IsIconColumn(index.column());
        s.setWidth(CListCtrlExCell::TextCellWidth(
            QFontMetrics(option.font).horizontalAdvance(ShownItemText(index)),
            iconColumn));
    }
    // The height is always the list's fixed row height, whatever the text or font.
    return QSize(s.width(), m_list->MeasureItem());
}

void CListCtrlExDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const CListCtrlEx::Colors& c = m_list->GetColors();
    const bool selected = m_list->ShowsSelected(option.state & QStyle::State_Selected);
    const int column = index.column();
    const bool icons = m_list->HasSmallIcons();
    const QRect cell = option.rect;
    // Names show control and direction characters as marks (the item's
    // data keeps them).
    const QString text = ShownItemText(index);
    const QFontMetrics fm(option.font);

    painter->save();
    painter->setFont(option.font);
    painter->fillRect(cell, selected ? c.selBackground : c.background);

    if (column == m_list->GetProgressColumn()) {
        // Only column 0 can be an icon column here. Its percentage is left unclamped, and
        // ProgressBar keeps the parts inside the bar.
        const bool iconColumn = column == 0 && icons;
        const int percent = CListCtrlExCell::ParsePercent(text, !iconColumn);
        const CListCtrlExCell::Progress bar = CListCtrlExCell::ProgressBar(cell, iconColumn, percent);
        painter->setPen(Qt::black);
        painter->setBrush(Qt::white);
        painter->drawRect(bar.frame.adjusted(0, 0, -1, -1));
        painter->fillRect(bar.filled, c.bar);
        painter->fillRect(bar.rest, c.barBackground);
        // The progress text is right-aligned only when the header asks for it; left alignment is
        // centred too.
        const Qt::Alignment align =
            (ColumnAlignment(index) & Qt::AlignRight ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
        // The text in the inverse colour over the filled part, in the normal one over the rest.
        painter->setClipRect(bar.filled);
        painter->setPen(c.background);
        painter->drawText(bar.inner, align | Qt::TextSingleLine, text);
        painter->setClipRect(bar.rest);
        painter->setPen(c.text);
        painter->drawText(bar.inner, align | Qt::TextSingleLine, text);
        painter->setClipping(false);
    } else {
        const bool iconColumn = m_list->IsIconColumn(column);
        const QRect r = CListCtrlExCell::TextRect(cell, iconColumn);
        Qt::Alignment align = iconColumn ? Qt::Alignment(Qt::AlignLeft) : ColumnAlignment(index);
        // Justified or missing horizontal flags fall back to left.
        if (!(align & (Qt::AlignRight | Qt::AlignHCenter)))
            align = Qt::AlignLeft;
        painter->setPen(selected ? c.selText : c.text);
        // The text may run past the cell's end only by being cut with "...".
        const QString shown =
            fm.horizontalAdvance(text) <= r.width() ? text : fm.elidedText(text, m_list->CutMode(column), r.width());
        painter->drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
    }

    if (m_list->IsIconColumn(column)) {
        const QVariant v = index.data(Qt::DecorationRole);
        QIcon icon;
        // The decoration may be an icon, a pixmap or an image; any other type draws no icon.
        if (v.typeId() == QMetaType::QIcon)
            icon = v.value<QIcon>();
        else if (v.typeId() == QMetaType::QPixmap)
            icon = QIcon(v.value<QPixmap>());
        else if (v.typeId() == QMetaType::QImage)
            icon = QIcon(QPixmap::fromImage(v.value<QImage>()));
        if (!icon.isNull())
            icon.paint(painter, CListCtrlExCell::IconRect(cell));
    }
    painter->restore();
}

} // namespace velodar
