#pragma once
// Geometry of one icon list box item, apart from any window: the text column
// beside an optional icon column, the item height and the vertical centring
// of the text. Text sizes come from the caller's measurement.

#include "controls/skin/PixelRect.h"

#include <QRgb>

namespace velodar {

// Fill of the icon and text columns of a selected item; its text is black.
constexpr QRgb kIconListSelection = 0xFFD2DBE7;  // RGB(210,219,231)

struct IconListMetrics {
    // Left edge of the text column inside an item, for measuring.
    static int TextLeft(bool hasImages, int iconWidth);
    // Item height for a measured text height.
    static int ItemHeight(int textHeight, bool hasImages, int iconHeight);
    // Icon column: icon size plus 6 x 4 at the item's top left, or empty.
    static PixelRect IconRect(const PixelRect& item, bool hasImages, int iconWidth, int iconHeight);
    // Text column: from the icon column's right edge to the item's right.
    static PixelRect TextColumn(const PixelRect& item, const PixelRect& iconRect);
    // Where the measured text of the given height is drawn: moved down so
    // that it stands centred in the item.
    static PixelRect CentredText(const PixelRect& item, const PixelRect& textColumn, int textWidth, int textHeight);
};

} // namespace velodar
