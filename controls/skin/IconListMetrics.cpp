/*
 * Pure arithmetic on PixelRect for icon list items. Callers get IconRect first, pass it to
 * TextColumn, then place the measured text with CentredText.
 */
#include "controls/skin/IconListMetrics.h"

namespace velodar {

int IconListMetrics::TextLeft(bool hasImages, int iconWidth) { return hasImages ? iconWidth + 6 : 0; }

int IconListMetrics::ItemHeight(int textHeight, bool hasImages, int iconHeight) {
    int h = textHeight;
    if (hasImages && h < iconHeight)
        h = iconHeight;
    // Adds 4 pixels of padding; e.g. text height 13 with 16-pixel icons gives 20.
    return h + 4;
}

PixelRect IconListMetrics::IconRect(const PixelRect& item, bool hasImages, int iconWidth, int iconHeight) {
    if (!hasImages)
        return {};
    return {item.left, item.top, item.left + iconWidth + 6, item.top + iconHeight + 4};
}

PixelRect IconListMetrics::TextColumn(const PixelRect& item, const PixelRect& iconRect) {
    const int left = iconRect.IsEmpty() ? item.left : iconRect.right;
    return {left, item.top, item.right, item.bottom};
}

PixelRect IconListMetrics::CentredText(const PixelRect& item, const PixelRect& textColumn, int textWidth,
                                       int textHeight) {
    PixelRect t{textColumn.left, textColumn.top, textColumn.left + textWidth, textColumn.top + textHeight};
    // Centres within the whole item, not the column; e.g. item height 20 and text height 13 move
    // the text down 3 (integer division).
    t.Offset(0, (item.Height() - textHeight) / 2);
    return t;
}

} // namespace velodar
