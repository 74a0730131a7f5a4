#pragma once
// How the HTML layout measures text: the extent of a string and the ascent
// of the font of a style. The label measures with its font; tests use a
// fixed-width measurer so that every position can be computed by hand.

#include "controls/skin/HtmlStyle.h"

#include <QString>

namespace velodar {

struct HtmlExtent {
    int cx = 0;
    int cy = 0;
};

class CHtmlMeasurer {
public:
    virtual ~CHtmlMeasurer();
    virtual HtmlExtent Extent(const QString& text, const CHtmlStyle& style) = 0;
    virtual int Ascent(const CHtmlStyle& style) = 0;
};

} // namespace velodar
