/*
 * Places status-bar panes in two passes. The first sums each pane's padded width and the gaps
 * between panes. The second walks left to right and hands each stretching pane a share of what the
 * bar has left. HitTest maps a point back to the first rectangle that contains it.
 */
#include "controls/report/StatusPaneLayout.h"

#include <algorithm>

namespace velodar {

std::vector<QRect> CStatusPaneLayout::Layout(const std::vector<Pane>& panes, QSize bar) {
    int fixed = 0;
    int stretchers = 0;
    for (const Pane& p : panes) {
        fixed += p.width + 2 * kPadding;
        if (p.stretch)
            ++stretchers;
    }
    if (!panes.empty())
        fixed += kGap * static_cast<int>(panes.size() - 1);
    // Zero when the panes overflow the bar, so stretchers get nothing and the last rectangles run
    // past the right edge.
    const int spare = std::max(0, bar.width() - fixed);

    std::vector<QRect> rects;
    rects.reserve(panes.size());
    const int height = std::max(0, bar.height() - kTopBorder);
    int x = 0;
    int given = 0;
    int seen = 0;
    for (const Pane& p : panes) {
        int w = p.width + 2 * kPadding;
        if (p.stretch) {
            ++seen;
            // Share the spare width; the last stretching pane takes the rounding rest.
            int share = seen == stretchers ? spare - given : spare / stretchers;
            given += share;
            w += share;
        }
        rects.emplace_back(x, kTopBorder, w, height);
        x += w + kGap;
    }
    return rects;
}

int CStatusPaneLayout::HitTest(const std::vector<QRect>& rects, QPoint point) {
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point))
            return static_cast<int>(i);
    return -1;
}

} // namespace velodar
