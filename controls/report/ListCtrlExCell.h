#pragma once
// Geometry and number rules of one cell of the report list: the progress
// bar of the progress column and where text and icons go. Plain, no widgets.

#include <QRect>
#include <QString>

namespace velodar {

class CListCtrlExCell {
public:
    static constexpr int kRowHeight = 16;
    static constexpr int kTextIndent = 2;  // text starts this far into its cell
    static constexpr int kIconSpace = 17;  // room for a small icon in columns 0 and 1
    // Kept free at the cell's end, so a right-aligned number never touches
    // the next column nor loses its last digit under the cell's edge.
    static constexpr int kTextEnd = 4;

    struct Progress {
        QRect frame;  // drawn as a 1-pixel frame
        QRect inner;  // the bar: filled part, then the rest
        QRect filled; // left part in the bar colour (may be empty)
        QRect rest;   // right part in the bar background (may be empty)
    };

    // The text as a decimal integer the way atoi reads it (leading blanks, a
    // sign, digits up to the first other character; nothing readable is 0),
    // limited to 0..100 when clamp is set.
    static int ParsePercent(const QString& text, bool clamp);

    // a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
    static int MulDiv(int a, int b, int c);

    // The progress bar in a cell. iconColumn: column 0 of a list with small
    // icons, whose bar starts after the icon. The filled width may fall
    // outside 0..inner width for an unclamped percentage; the parts are kept
    // inside the bar so nothing spills into the next cell.
    static Progress ProgressBar(const QRect& cell, bool iconColumn, int percent);

    // Where the text of a plain cell goes; iconColumn: column 0 or 1 of a
    // list with small icons.
    // The cell width a text of that advance needs to show whole.
    static int TextCellWidth(int textAdvance, bool iconColumn);
    static QRect TextRect(const QRect& cell, bool iconColumn);

    // Where the small icon of column 0 or 1 goes.
    static QRect IconRect(const QRect& cell);
};

} // namespace velodar
