/*
 * Frame and text painting on a caller's QPainter. DrawEdge3D builds its edge from two nested
 * Draw3dRect frames, and DrawTextInCell draws the underline itself.
 */
#include "controls/skin/PaintHelpers.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace velodar {

void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // An empty or inverted rectangle draws nothing.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Top and left stop one pixel short, so the bottom-right colour owns the corners; e.g. a 4x3
    // rect gets a 3-pixel top line and a 4-pixel bottom line.
    painter.fillRect(QRect(x, y, w - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, h - 1), topLeft);
    painter.fillRect(QRect(x + w - 1, y, 1, h), bottomRight);
    painter.fillRect(QRect(x, y + h - 1, w, 1), bottomRight);
}

void DrawEdge3D(QPainter& painter, const QRect& r, bool sunken, const QPalette& palette) {
    const QColor light = palette.color(QPalette::Light);
    const QColor midlight = palette.color(QPalette::Midlight);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor shadow = palette.color(QPalette::Shadow);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    if (sunken) {
        Draw3dRect(painter, r, dark, light);
        Draw3dRect(painter, inner, shadow, midlight);
    } else {
        Draw3dRect(painter, r, midlight, shadow);
        Draw3dRect(painter, inner, light, dark);
    }
}

void DrawTextInCell(QPainter& painter, QPoint topLeft, const QFont& font, const QString& text) {
    QFont plain = font;
    // Text is drawn without the font's underline; the line is filled by hand so its place can be
    // clamped.
    plain.setUnderline(false);
    const QFontMetrics fm(plain);
    painter.setFont(plain);
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + fm.ascent()), text);
    if (!font.underline())
        return;
    const int thickness = std::max(1, fm.lineWidth());
    int y = topLeft.y() + fm.ascent() + fm.underlinePos();
    // Keeps the line inside the cell; e.g. ascent 11, underlinePos 2, height 13 and thickness 1
    // give min(13, 12) = 12 below the top.
    y = std::min(y, topLeft.y() + fm.height() - thickness);
    painter.fillRect(QRect(topLeft.x(), y, fm.horizontalAdvance(text), thickness), painter.pen().color());
}

} // namespace velodar
