#pragma once
// Style and text runs of the HTML label. A run is one stretch of equally
// styled text; the layout's pieces are runs placed in the client area.

#include "controls/skin/PixelRect.h"

#include <QRgb>
#include <QString>

namespace velodar {

struct CHtmlStyle {
    quint8 bold = 0;
    quint8 italic = 0;
    quint8 underline = 0;
    QRgb colour = 0xFF000000;  // RGB(0,0,0)
    bool operator==(const CHtmlStyle&) const = default;
};

struct HtmlAlign {
    static constexpr quint16 Left = 0;
    static constexpr quint16 Centre = 1;
    static constexpr quint16 Right = 2;
};

struct CHtmlRun {
    QString text;  // entities already decoded
    CHtmlStyle style;
    PixelRect rect;  // pieces only: place in client coordinates
    int ascent = 0;  // pieces only
    quint16 alignment = HtmlAlign::Left;
    int line = 0;  // pieces only: line number from 0
    QString link;  // empty outside a link
    quint8 hover = 0;  // link pieces: the mouse is over this piece
};

} // namespace velodar
