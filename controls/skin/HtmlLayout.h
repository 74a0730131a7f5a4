#pragma once
// Places the runs of a tagged text as pieces inside a frame: lines broken at
// spaces (a word wider than a whole line is broken between characters, only
// when it would start a line), pieces of a line aligned to a common
// baseline, every line aligned left, centred or right, the block centred
// vertically. Keeps the link pieces for hit testing and hover.
// Plain class; not thread-safe (the label uses it on the window thread).

#include "controls/skin/HtmlMeasurer.h"
#include "controls/skin/HtmlStyle.h"

#include <vector>

namespace velodar {

class CHtmlLayout {
public:
    virtual ~CHtmlLayout();

    // Drops the old pieces, tokenizes text and lays it out in frame.
    void Build(CHtmlMeasurer& measurer, const QString& text, const CHtmlStyle& defaultStyle,
               const PixelRect& frame, quint16 defaultAlignment);
    void Clear();

    const std::vector<CHtmlRun>& Pieces() const { return m_pieces; }
    // Indexes into Pieces() of the pieces with a link, in placement order.
    const std::vector<int>& Links() const { return m_links; }

    // The first link piece containing the point (left/top inclusive,
    // right/bottom exclusive); -1 for none.
    int HitTest(int x, int y) const;
    // Marks one link piece (-1: none) as hovered and every other not; area
    // becomes the union of the pieces that changed. True when any changed.
    bool SetHover(int piece, PixelRect* area);

private:
    std::vector<CHtmlRun> m_pieces;
    std::vector<int> m_links;
};

} // namespace velodar
