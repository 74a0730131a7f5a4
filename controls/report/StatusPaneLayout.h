#pragma once
// Where the panes of a status bar lie: left to right with a small gap, each
// as wide as its text width plus padding; a stretching pane takes what the
// bar has left over. Plain geometry, no widgets.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace velodar {

class CStatusPaneLayout {
public:
    static constexpr int kGap = 2;       // between two panes
    static constexpr int kTopBorder = 2; // above every pane
    static constexpr int kPadding = 3;   // inside a pane, left and right of its content
    static constexpr int kIconWidth = 16; // a small icon widens its pane by this much

    struct Pane {
        int width = 0;        // content width (text, plus the icon width when it has one)
        bool stretch = false; // takes the width left over
    };

    // The panes' rectangles inside a bar of the given size.
    static std::vector<QRect> Layout(const std::vector<Pane>& panes, QSize bar);

    // The index of the pane under point, or -1.
    static int HitTest(const std::vector<QRect>& rects, QPoint point);
};

} // namespace velodar
