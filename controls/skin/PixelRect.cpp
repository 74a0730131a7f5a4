/*
 * Moving and combining helpers for PixelRect, with exclusive right and bottom edges kept
 * throughout.
 */
#include "controls/skin/PixelRect.h"

#include <algorithm>

namespace velodar {

void PixelRect::Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

PixelRect PixelRect::United(const PixelRect& other) const {
    // Without this, an empty rect at the origin would stretch the union out to 0,0.
    if (other.IsEmpty())
        return *this;
    if (IsEmpty())
        return other;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

} // namespace velodar
