#pragma once
// Small drawing routines shared by the painted controls: the two-colour
// one-pixel frame and the two-pixel raised or sunken edge of a classic
// button. Window thread only (they paint).

#include <QColor>
#include <QRect>

class QFont;
class QPainter;
class QPalette;
class QString;

namespace velodar {

// One-pixel frame on the outermost pixels of r: top and left in topLeft,
// right and bottom in bottomRight.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);

// Two-pixel edge on the outermost pixels of r, raised (light at the top left)
// or sunken (dark at the top left), in the palette's light and shadow colours.
void DrawEdge3D(QPainter& painter, const QRect& r, bool sunken, const QPalette& palette);

// One line of text with its cell's top left at topLeft. An underlined font
// gets its underline drawn inside the font's cell (ascent + descent), where
// the text's own box can show it; some fonts put it below.
void DrawTextInCell(QPainter& painter, QPoint topLeft, const QFont& font, const QString& text);

} // namespace velodar
