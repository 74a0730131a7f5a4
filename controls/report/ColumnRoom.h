#pragma once
// The one rule by which every report list shares its width among its
// columns, without a window.
//
// Short values (numbers, sizes, speeds, times, kinds, states, IDs) read
// whole first: each such column is at least as wide as its title and its
// present values need, and at its base width (the window's, or the one the
// user dragged it to) when that is more. Where the list lacks the room,
// it comes first from what the read-by column (a file's name, a note's
// text) holds beyond its present values, then from what any other column
// holds beyond its own, then from the read-by column down to a floor at
// which a name still reads, then from the long texts (a path, a remark)
// down to half their widths; only then does the list scroll sideways.
//
// Room beyond that goes to the read-by column until its values read whole
// (taking, if it must, what the others hold beyond their own values), then
// to the long texts (a path, a description, a remark) up to theirs, and
// the rest to the read-by column: it takes every pixel the window gains. A
// column the user sized by hand stays as set and gives nothing.

#include <vector>

namespace velodar {

// How far the read-by column gives way to the short values: a name still
// reads at this width (a narrower base width is its floor itself).
inline constexpr int kReadByFloor = 120;

// One column's part in the sharing.
struct CColumnWish {
    int given = 0;          // the window's width for it
    int need = 0;           // what its title and present values need
    int fixed = -1;         // a width the user set, or -1
    bool longText = false;  // a long text (a path, a description), not a short value
};

// The widths. readBy is the read-by column's index or -1 (then the spare
// room stays free); room is the list's inside (<= 0: not known yet, every
// column at its base width).
std::vector<int> ShareColumnRoom(const std::vector<CColumnWish>& columns, int readBy, int room);

} // namespace velodar
