/*
 * Integer and rectangle helpers for one cell of the report list, called by its delegate when
 * painting and sizing. A percentage read by ParsePercent goes to ProgressBar, which scales it with
 * MulDiv to the bar's inner width.
 */
#include "controls/report/ListCtrlExCell.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace velodar {

int CListCtrlExCell::ParsePercent(const QString& text, bool clamp) {
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int64_t value = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Capping at INT_MAX + 1 stops a long run of digits from overflowing 64 bits:
        // "-99999999999" ends as INT_MIN, and "99999999999" ends as INT_MAX.
        if (value > INT_MAX)
            value = static_cast<int64_t>(INT_MAX) + 1; // saturate; the sign decides below
    }
    if (negative)
        value = -value;
    value = std::clamp<int64_t>(value, INT_MIN, INT_MAX);
    if (clamp)
        value = std::clamp<int64_t>(value, 0, 100);
    return static_cast<int>(value);
}

int CListCtrlExCell::MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    bool negative = (p < 0) != (c < 0);
    int64_t ap = p < 0 ? -p : p;
    int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    // Adding half the divisor to the magnitudes rounds halves away from zero: MulDiv(5, 1, 2) is
    // (5 + 1) / 2 = 3, and MulDiv(-5, 1, 2) is -3.
    int64_t q = (ap + ac / 2) / ac;
    q = negative ? -q : q;
    return static_cast<int>(std::clamp<int64_t>(q, INT_MIN, INT_MAX));
}

CListCtrlExCell::Progress CListCtrlExCell::ProgressBar(const QRect& cell, bool iconColumn, int percent) {
    Progress out;
    QRect r = cell.adjusted(2, 1, -2, -1);
    if (iconColumn)
        r.setLeft(r.left() + kIconSpace);
    out.frame = r;
    out.inner = r.adjusted(1, 1, -1, -1);
    const int w = std::max(0, out.inner.width());
    // With a 100-pixel bar, 37% fills MulDiv(37, 100, 100) = 37 pixels, and an unclamped 150% or
    // -20% is held to 100 or 0.
    const int filled = std::clamp(MulDiv(percent, w, 100), 0, w);
    out.filled = QRect(out.inner.left(), out.inner.top(), filled, out.inner.height());
    out.rest = QRect(out.inner.left() + filled, out.inner.top(), w - filled, out.inner.height());
    return out;
}

QRect CListCtrlExCell::TextRect(const QRect& cell, bool iconColumn) {
    QRect r = cell;
    r.setLeft(r.left() + kTextIndent + (iconColumn ? kIconSpace : 0));
    r.setRight(r.right() - kTextEnd);
    return r;
}

int CListCtrlExCell::TextCellWidth(int textAdvance, bool iconColumn) {
    return kTextIndent + (iconColumn ? kIconSpace : 0) + textAdvance + kTextEnd;
}

QRect CListCtrlExCell::IconRect(const QRect& cell) {
    // The icon is centred vertically, so in a 16-pixel row its top is the cell's top.
    return QRect(cell.left() + kTextIndent, cell.top() + (cell.height() - 16) / 2, 16, 16);
}

} // namespace velodar
