/*
 * An overlay that the splitter places as a 3-pixel strip around the drag position. It paints only
 * its two outer pixel lines and leaves its middle column unpainted, since it has no system
 * background.
 */
#include "controls/skin/SplitterRubberLine.h"

#include "controls/skin/SplitterStatic.h"

#include <QPainter>

namespace velodar {

CSplitterRubberLine::CSplitterRubberLine(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

CSplitterRubberLine::~CSplitterRubberLine() = default;

void CSplitterRubberLine::ShowAt(const QRect& area, bool vertical) {
    m_vertical = vertical;
    setGeometry(area);
    // Raised so it sits above sibling panes in the parent.
    raise();
    show();
    update();
}

void CSplitterRubberLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor c = QColor::fromRgb(CSplitterStatic::kLineColour);
    if (m_vertical) {
        painter.fillRect(QRect(0, 0, 1, height()), c);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), c);
    } else {
        painter.fillRect(QRect(0, 0, width(), 1), c);
        painter.fillRect(QRect(0, height() - 1, width(), 1), c);
    }
}

} // namespace velodar
