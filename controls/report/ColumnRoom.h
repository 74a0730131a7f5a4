#pragma once
// The one rule by which every report list shares its width among its
// columns, without a window.
//
// The column the rows are read by (a file's name, a note's text, a
// folder's place) keeps at least its base width (the window's width for
// it, or the width the user dragged it to) and takes whatever room the
// list has beyond what the others use. Every other column starts at its
// base width and widens for what its title and present values need,
// taken first from the room beyond all base widths (the read-by column's
// share beyond its base), then from room other columns hold but do not
// use for their present values (a remark column holding only "완료"),
// the smallest wants first and in full, so as many values as can read
// whole do. A value is cut only when no column can give room.
//
// A list narrower than the base widths first takes the room the values do
// not use. Where a column was sized by hand, nothing else gives: the
// others keep their widths and the list scrolls sideways. Otherwise (the
// window itself is too small for the widths it names) the other columns
// give in proportion, down to their titles, and only then does the list
// scroll.

#include <vector>

namespace velodar {

// One column's part in the sharing.
struct CColumnWish {
    int given = 0;  // the window's width for it
    int need = 0;   // what its title and present values need (the read-by column's is not used)
    int fixed = -1; // a width the user set, or -1
    int title = 0;  // what its title needs: the least it is pressed to
};

// The widths. readBy is the read-by column's index or -1 (then the spare
// room stays free); room is the list's inside (<= 0: not known yet, every
// column at its base width).
std::vector<int> ShareColumnRoom(const std::vector<CColumnWish>& columns, int readBy, int room);

} // namespace velodar
