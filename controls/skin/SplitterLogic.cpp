/*
 * Static geometry helpers for CSplitterStatic, all in the parent's coordinates. Create uses the
 * orientation and rect, press uses the drag start, moves use the limit, and release uses the move
 * and the delta.
 */
#include "controls/skin/SplitterLogic.h"

namespace velodar {

int SplitterLogic::OrientationFor(const PixelRect& r) {
    // A square rectangle counts as horizontal.
    return r.Width() < r.Height() ? SplitterOrientation::Vertical : SplitterOrientation::Horizontal;
}

PixelRect SplitterLogic::CreateRect(const PixelRect& r) {
    PixelRect out = r;
    // Example: 10,0,30,200 is narrower than tall, so it becomes a vertical bar with right edge 14.
    if (OrientationFor(r) == SplitterOrientation::Vertical)
        out.right = out.left + kSplitterThickness;
    else
        out.bottom = out.top + kSplitterThickness;
    return out;
}

SplitterPoint SplitterLogic::DragStart(int orientation, const PixelRect& bar) {
    SplitterPoint p;
    // Only the moving axis is set, the other stays 0; a bar from 100 to 104 gives x 102.
    if (orientation == SplitterOrientation::Vertical)
        p.x = (bar.left + bar.right) / 2;
    else
        p.y = (bar.top + bar.bottom) / 2;
    return p;
}

SplitterPoint SplitterLogic::LimitDrag(SplitterPoint cursor, const PixelRect& parent) {
    // Only x is limited, whatever the orientation.
    if (cursor.x < parent.left + kSplitterEdgeMargin)
        cursor.x = parent.left + kSplitterEdgeMargin;
    if (cursor.x > parent.right - kSplitterEdgeMargin)
        cursor.x = parent.right - kSplitterEdgeMargin;
    return cursor;
}

int SplitterLogic::StartValue(int orientation, SplitterPoint drag) {
    return orientation == SplitterOrientation::Vertical ? drag.x : drag.y;
}

int SplitterLogic::Delta(int orientation, SplitterPoint drag, int start) {
    return StartValue(orientation, drag) - start;
}

PixelRect SplitterLogic::MoveBarTo(int orientation, const PixelRect& bar, SplitterPoint p) {
    PixelRect out = bar;
    // Example: a bar from 100 to 104 has centre 102; p.x 150 shifts it by 48, to 148..152.
    if (orientation == SplitterOrientation::Vertical)
        out.Offset(p.x - (bar.left + bar.right) / 2, 0);
    else
        out.Offset(0, p.y - (bar.top + bar.bottom) / 2);
    return out;
}

PixelRect SplitterLogic::ChangeWidth(const PixelRect& pane, int dx, int side) {
    PixelRect out = pane;
    // With dx 10, side 1 moves the right edge by +10 and side 2 moves the left edge by -10.
    if (side == 1)
        out.right += dx;
    else if (side == 2)
        out.left -= dx;
    return out;
}

} // namespace velodar
