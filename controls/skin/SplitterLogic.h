#pragma once
// The splitter bar's geometry without a window: orientation and size from
// the creation rectangle, the drag start, the limit of the rubber line, the
// reported distance and the moves of the bar and of the panes. All
// coordinates are in the bar's parent.

#include "controls/skin/PixelRect.h"

namespace velodar {

struct SplitterOrientation {
    static constexpr int Vertical = 1;    // moves left and right
    static constexpr int Horizontal = 2;  // moves up and down
};

constexpr int kSplitterThickness = 4;
// The rubber line keeps this far inside the parent's left and right edges.
constexpr int kSplitterEdgeMargin = 20;

struct SplitterPoint {
    int x = 0;
    int y = 0;
};

struct SplitterLogic {
    // A rectangle narrower than tall makes a vertical bar 4 wide, any other a
    // horizontal bar 4 high.
    static int OrientationFor(const PixelRect& r);
    static PixelRect CreateRect(const PixelRect& r);
    // The drag position when the button goes down: the bar's centre line.
    static SplitterPoint DragStart(int orientation, const PixelRect& bar);
    // Cursor limited horizontally to the parent shrunk by the edge margin;
    // the vertical position is not limited.
    static SplitterPoint LimitDrag(SplitterPoint cursor, const PixelRect& parent);
    // Distance reported at the end of a drag: positive right or down.
    static int Delta(int orientation, SplitterPoint drag, int start);
    static int StartValue(int orientation, SplitterPoint drag);
    // The bar shifted so that its centre line passes through p.
    static PixelRect MoveBarTo(int orientation, const PixelRect& bar, SplitterPoint p);
    // A pane's rectangle after a drag: side 1 moves its right edge by dx,
    // side 2 moves its left edge by -dx, any other side keeps it.
    static PixelRect ChangeWidth(const PixelRect& pane, int dx, int side);
};

} // namespace velodar
