#pragma once
// A rectangle with an exclusive right and bottom edge, the way the layout and
// hit-testing rules of the controls count pixels: a piece from x 10 to x 20
// covers the columns 10..19. QRect's inclusive right() makes those rules easy
// to get wrong by one, so the plain classes use this instead.

namespace velodar {

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Left and top inclusive, right and bottom exclusive.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void Offset(int dx, int dy);
    // The smallest rectangle holding both; an empty operand adds nothing.
    PixelRect United(const PixelRect& other) const;
    bool operator==(const PixelRect&) const = default;
};

} // namespace velodar
