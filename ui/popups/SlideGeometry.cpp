/*
 * Pure geometry for the sliding popup. It finds the panel as the screen strip outside the
 * available area, or as a strip from the tray icon to its nearest edge. It then picks the edge the
 * popup slides from, splits the slide into timed steps, and gives the start and shown rectangles
 * and each step's growth or shrink. No state is kept: callers pass the rectangle back on each
 * step.
 */
#include "ui/popups/SlideGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace velodar {

CPanelRect PanelRect(const CPopupRect& screen, const CPopupRect& available) {
    const int left = screen.x;
    const int top = screen.y;
    const int right = screen.x + screen.width;
    const int bottom = screen.y + screen.height;
    const int availRight = available.x + available.width;
    const int availBottom = available.y + available.height;
    // Edges are tried bottom, top, left, right; the first where the available area stops short
    // names the panel. Example: 1920x1080 with 1040 available gives {0, 1040, 1920, 1080}.
    if (availBottom < bottom)
        return {left, availBottom, right, bottom};
    if (available.y > top)
        return {left, top, right, available.y};
    if (available.x > left)
        return {left, top, available.x, bottom};
    if (availRight < right)
        return {availRight, top, right, bottom};
    // With no panel the result is a zero-height strip on the screen's bottom edge.
    return {left, bottom, right, bottom};
}

CPanelRect PanelBesideTray(const CPanelRect& panel, const CPopupRect& screen, const CPopupRect& trayIcon) {
    // An empty icon rect, or one inside the panel, keeps the panel as it is.
    if (trayIcon.width <= 0 || trayIcon.height <= 0)
        return panel;
    const int iconRight = trayIcon.x + trayIcon.width;
    const int iconBottom = trayIcon.y + trayIcon.height;
    const bool covered = trayIcon.x >= panel.left && iconRight <= panel.right && trayIcon.y >= panel.top &&
                         iconBottom <= panel.bottom;
    if (covered)
        return panel;
    const int right = screen.x + screen.width;
    const int bottom = screen.y + screen.height;
    const int toLeft = trayIcon.x - screen.x;
    const int toRight = right - iconRight;
    const int toTop = trayIcon.y - screen.y;
    const int toBottom = bottom - iconBottom;
    // The bottom edge first, then top, left, right, as for panels.
    const int nearest = std::min({toLeft, toRight, toTop, toBottom});
    // Ties fall to the first edge tested. Example: a 20 px icon at (1880, 1050) on 1920x1080 is 10
    // px from the bottom and 20 from the right, giving {0, 1050, 1920, 1080}.
    if (toBottom == nearest)
        return {screen.x, trayIcon.y, right, bottom};
    if (toTop == nearest)
        return {screen.x, screen.y, right, iconBottom};
    if (toLeft == nearest)
        return {screen.x, screen.y, iconRight, bottom};
    return {trayIcon.x, screen.y, right, bottom};
}

CPlacement FindPlacement(const CPanelRect& panel, const CPopupRect& screen, int tolerance, int skinWidth,
                         int skinHeight) {
    const int screenRight = screen.x + screen.width;
    // A panel reaching both side edges within tolerance lies along the top or bottom, and the
    // slide distance is the skin's height; otherwise it is a side panel, and the distance is the
    // skin's width.
    if (std::abs(panel.left - screen.x) < tolerance && std::abs(panel.right - screenRight) < tolerance) {
        const EPlacement edge = std::abs(panel.top - screen.y) < tolerance ? kPlaceTop : kPlaceBottom;
        return {edge, skinHeight};
    }
    const EPlacement edge = std::abs(panel.left - screen.x) < tolerance ? kPlaceLeft : kPlaceRight;
    return {edge, skinWidth};
}

CSlideTiming SlideTiming(int timeMs, int stepMs, int distance) {
    // Half the time's ticks, capped by the distance so each step moves at least 1 px. Example: 500
    // ms at 10 ms over 120 px gives 25 steps of 20 ms and 4 px; a zero distance gives 1 step of 0
    // px.
    const int byTime = stepMs > 0 ? timeMs / stepMs / 2 : timeMs;
    const int steps = std::max(1, std::min(byTime, std::max(distance, 0)));
    return {steps, timeMs / steps, std::max(distance, 0) / steps};
}

CPopupRect StartRect(EPlacement placement, const CPanelRect& panel, int skinWidth, int skinHeight) {
    switch (placement) {
    case kPlaceLeft:
        // Start rects have zero size on the panel's edge: side ones align with the panel's bottom,
        // top ones with its right, and bottom ones sit 5 px further in.
        return {panel.right, panel.bottom - skinHeight, 0, skinHeight};
    case kPlaceTop:
        return {panel.right - skinWidth, panel.bottom, skinWidth, 0};
    case kPlaceRight:
        return {panel.left, panel.bottom - skinHeight, 0, skinHeight};
    case kPlaceBottom:
        break;
    }
    return {panel.right - skinWidth - 5, panel.top, skinWidth, 0};
}

CPopupRect ShownRect(EPlacement placement, const CPanelRect& panel, int skinWidth, int skinHeight) {
    CPopupRect rect = StartRect(placement, panel, skinWidth, skinHeight);
    switch (placement) {
    case kPlaceLeft:
        rect.width = skinWidth;
        break;
    case kPlaceTop:
        rect.height = skinHeight;
        break;
    case kPlaceRight:
        // Right and bottom popups grow away from the panel, so their origin moves back by the
        // skin's size.
        rect.x = panel.left - skinWidth;
        rect.width = skinWidth;
        break;
    case kPlaceBottom:
        rect.y = panel.top - skinHeight;
        rect.height = skinHeight;
        break;
    }
    return rect;
}

bool AppearStep(EPlacement placement, CPopupRect& rect, int increment, int skinWidth, int skinHeight) {
    switch (placement) {
    case kPlaceLeft:
        rect.width = std::min(rect.width + increment, skinWidth);
        return rect.width >= skinWidth;
    case kPlaceTop:
        rect.height = std::min(rect.height + increment, skinHeight);
        return rect.height >= skinHeight;
    case kPlaceRight: {
        // The origin moves back by the growth so the edge on the panel stays put; the clamp keeps
        // the size from passing the skin's.
        const int grow = std::max(0, std::min(increment, skinWidth - rect.width));
        rect.x -= grow;
        rect.width += grow;
        return rect.width >= skinWidth;
    }
    case kPlaceBottom:
        break;
    }
    const int grow = std::max(0, std::min(increment, skinHeight - rect.height));
    rect.y -= grow;
    rect.height += grow;
    return rect.height >= skinHeight;
}

bool HideStep(EPlacement placement, CPopupRect& rect, int increment) {
    switch (placement) {
    case kPlaceLeft:
        rect.width -= increment;
        return rect.width < 1;
    case kPlaceTop:
        rect.height -= increment;
        return rect.height < 1;
    case kPlaceRight:
        rect.x += increment;
        rect.width -= increment;
        // Shrinking is not clamped: a 6 px height with steps of 4 goes to 2, then to -2, which
        // ends the slide.
        return rect.width <= 0;
    case kPlaceBottom:
        break;
    }
    rect.y += increment;
    rect.height -= increment;
    return rect.height <= 0;
}

} // namespace velodar
