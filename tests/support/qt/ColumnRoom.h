#pragma once
// Whether a report list's column shows a text whole in the list's own font:
// the width the list's cells need for it (the report list's text room with
// its icon space, or the style's item margins, whichever is more) against
// the column's width. Header-only, for the page tests.

#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

#include "controls/report/ListCtrlExCell.h"

namespace velodar::test {

inline int CellNeed(const QTreeView& view, const QString& text, bool iconColumn) {
    const int advance = QFontMetrics(view.font()).horizontalAdvance(text);
    const int styled = advance + 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) +
                       (iconColumn ? CListCtrlExCell::kIconSpace : 0);
    return std::max(styled, CListCtrlExCell::TextCellWidth(advance, iconColumn));
}

// How many pixels the column lacks to show the text whole (0 when it fits).
inline int ColumnShortBy(const QTreeView& view, int column, const QString& text, bool iconColumn = false) {
    return std::max(0, CellNeed(view, text, iconColumn) - view.columnWidth(column));
}

} // namespace velodar::test
