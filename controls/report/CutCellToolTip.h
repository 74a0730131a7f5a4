#pragma once
// The one way a list shows a value it had to cut: resting the mouse on the
// cell shows its whole text as a plain tooltip (PlainToolTip). A cell with
// a tooltip of its own keeps that one; a value shown whole has none.
// Window thread only.

class QAbstractItemView;
class QHelpEvent;

namespace velodar {

// Answers a tooltip event of the view's viewport. True when the event was
// taken (shown, or hidden for a value shown whole); false when the cell
// has a tooltip of its own or there is no cell, for the view to handle.
bool ShowCutCellToolTip(QAbstractItemView& view, QHelpEvent& event);

} // namespace velodar
