#pragma once
// Plain rules of the small labels: how a hyperlink label shrinks to its
// text, and the colour of a fading label's text at a moment of its fade.

#include "controls/skin/PixelRect.h"

#include <QRgb>
#include <cstdint>

namespace velodar {

struct LabelAlign {
    static constexpr int Left = 0;
    static constexpr int Centre = 1;
    static constexpr int Right = 2;
};

struct LabelLogic {
    // The label's rectangle shrunk to a text of the given size: vertically
    // around the centre when centreVertically, else from the top; horizontally
    // around the centre, against the right edge or from the left.
    static PixelRect FitToText(const PixelRect& r, int textWidth, int textHeight, int align,
                               bool centreVertically);

    // Colour after elapsedMs of a fade of fadeSteps steps of 10 ms from box
    // to final: each component goes from the box's towards the final one,
    // truncated towards the box's; from the last step on, final.
    static QRgb FadeColour(QRgb box, QRgb final, std::uint32_t fadeSteps, std::uint32_t elapsedMs);
};

} // namespace velodar
