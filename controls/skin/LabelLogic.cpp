/*
 * Pure arithmetic for label rectangles and fade colours, with no widget state.
 */
#include "controls/skin/LabelLogic.h"

namespace velodar {

PixelRect LabelLogic::FitToText(const PixelRect& r, int textWidth, int textHeight, int align,
                                bool centreVertically) {
    PixelRect out = r;
    if (centreVertically) {
        // Trims the same amount from both edges; e.g. height 20 and text 13 give d 3 and a height
        // of 14, not 13.
        const int d = (r.Height() - textHeight) / 2;
        out.top += d;
        out.bottom -= d;
    } else {
        out.bottom = out.top + textHeight;
    }
    if (align == LabelAlign::Centre) {
        const int d = (r.Width() - textWidth) / 2;
        out.left += d;
        out.right -= d;
    } else if (align == LabelAlign::Right) {
        out.left = out.right - textWidth;
    } else {
        out.right = out.left + textWidth;
    }
    return out;
}

QRgb LabelLogic::FadeColour(QRgb box, QRgb final, std::uint32_t fadeSteps, std::uint32_t elapsedMs) {
    // Each step is 10 ms; fadeSteps 0 returns final at once, so the division below never divides
    // by zero.
    const std::uint32_t step = elapsedMs / 10;
    if (step >= fadeSteps)
        return final;
    auto channel = [&](int b, int f) {
        // E.g. b 200, f 0, 10 steps and 45 ms: step 4, and 200 - 80 = 120.
        return b - static_cast<int>(static_cast<double>(b - f) / fadeSteps * step);
    };
    return qRgb(channel(qRed(box), qRed(final)), channel(qGreen(box), qGreen(final)),
                channel(qBlue(box), qBlue(final)));
}

} // namespace velodar
