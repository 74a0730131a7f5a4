#pragma once
// Whether a report list's column shows a text whole in the list's own font:
// the width the list's cells need for it (the report list's text room with
// its icon space, or the style's item margins, whichever is more) against
// the column's width. Header-only, for the page tests.

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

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

// Where a list breaks the layout rule (empty when it does not): every column
// but the read-by one at its given width, or as wide as its title or its
// widest present value needs when that is more; the read-by one at least at
// its given width and ending at the view's edge; nothing past the view and
// no sideways bar. For a list whose given widths fit it.
inline std::string GivenWidthFaults(const QTreeView& view, int readBy, const std::vector<int>& given,
                                    const std::vector<int>& iconColumns = {}) {
    std::string faults;
    const QFontMetrics header(view.header()->font());
    const QAbstractItemModel* model = view.model();
    int total = 0;
    for (int c = 0; c < static_cast<int>(given.size()); ++c) {
        const int width = view.columnWidth(c);
        const int want = given[static_cast<size_t>(c)];
        total += width;
        const QString title = model ? model->headerData(c, Qt::Horizontal).toString() : QString();
        int most = std::max(want, header.horizontalAdvance(title) + 20);
        const bool icon = std::find(iconColumns.begin(), iconColumns.end(), c) != iconColumns.end();
        for (int row = 0; model && row < model->rowCount(); ++row)
            most = std::max(most, CellNeed(view, model->index(row, c).data().toString(), icon) + 12);
        const std::string at =
            "column " + std::to_string(c) + " is " + std::to_string(width) + " for " + std::to_string(want) + "; ";
        if (c == readBy ? width < want : width < want || width > most)
            faults += at;
    }
    if (total > view.viewport()->width())
        faults += "the columns end past the view; ";
    else if (readBy >= 0 && total < view.viewport()->width())
        faults += "room left that the read-by column did not take; ";
    if (view.horizontalScrollBar()->maximum() > 0)
        faults += "a sideways bar; ";
    return faults;
}

} // namespace velodar::test
