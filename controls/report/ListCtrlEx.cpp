/*
 * Sets up a tree view as a flat, row-selecting report list and keeps the painting options its
 * delegate reads: colours, progress column, icon columns and the show-selection flag. Each setter
 * repaints the viewport, because the delegate reads these values only while painting.
 */
#include "controls/report/ListCtrlEx.h"

#include "controls/report/ListCtrlExCell.h"
#include "controls/report/ListCtrlExDelegate.h"

#include <QHeaderView>

namespace velodar {

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeView(parent) {
    // These defaults are taken from the palette once, so a later palette change leaves them as
    // they were.
    m_colors.text = palette().color(QPalette::Text);
    m_colors.background = palette().color(QPalette::Base);
    m_colors.bar = palette().color(QPalette::Link);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    // No focus frame: the rows show only their own colours.
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setSectionsMovable(false);
    setItemDelegate(new CListCtrlExDelegate(this));
}

void CListCtrlEx::SetProgressColumn(int column) {
    // Ask the view for its row heights again, then paint with the new column.
    scheduleDelayedItemsLayout();
    m_progressColumn = column;
    viewport()->update();
}

int CListCtrlEx::MeasureItem() const { return CListCtrlExCell::kRowHeight; }

void CListCtrlEx::SetColors(const Colors& colors) {
    m_colors = colors;
    viewport()->update();
}

void CListCtrlEx::SetShowSelAlways(bool on) {
    m_showSelAlways = on;
    viewport()->update();
}

void CListCtrlEx::SetSmallIcons(bool on, int iconColumns) {
    m_smallIcons = on;
    m_iconColumns = iconColumns;
    viewport()->update();
}

// Selection colours show only while the list has focus, unless SetShowSelAlways is on. The focus
// handlers below repaint so that rows switch colours at once.
bool CListCtrlEx::ShowsSelected(bool rowSelected) const {
    return rowSelected && (hasFocus() || m_showSelAlways);
}

void CListCtrlEx::focusInEvent(QFocusEvent* e) {
    QTreeView::focusInEvent(e);
    viewport()->update();
}

void CListCtrlEx::focusOutEvent(QFocusEvent* e) {
    QTreeView::focusOutEvent(e);
    viewport()->update();
}

} // namespace velodar
