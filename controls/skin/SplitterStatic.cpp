/*
 * A Qt bar widget. Create fixes orientation and thickness through SplitterLogic. A left press
 * records the bar's centre as the drag start and shows the rubber line, and moves update the
 * limited drag point. On release, it hides the line, moves the bar to that point and emits moved
 * with the distance from the start. The rubber line is made on the first drag as a child of the
 * parent and reused afterwards.
 */
#include "controls/skin/SplitterStatic.h"

#include "controls/skin/SplitterRubberLine.h"

#include <QMouseEvent>
#include <QPainter>

namespace velodar {

namespace {
// Builds right as left plus width, the inverse of ToQRect, so a round trip keeps the rectangle.
PixelRect ToPixel(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const PixelRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
} // namespace

CSplitterStatic::CSplitterStatic(QWidget* parent) : QWidget(parent) {}

CSplitterStatic::~CSplitterStatic() = default;

void CSplitterStatic::Create(const QRect& rect, int id) {
    const PixelRect r = ToPixel(rect);
    m_orientation = SplitterLogic::OrientationFor(r);
    m_id = id;
    setGeometry(ToQRect(SplitterLogic::CreateRect(r)));
    setCursor(m_orientation == SplitterOrientation::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void CSplitterStatic::ChangeWidth(QWidget* control, int dx, int side) {
    if (!control || !control->parentWidget())
        return;
    control->setGeometry(ToQRect(SplitterLogic::ChangeWidth(ToPixel(control->geometry()), dx, side)));
    control->update();
}

bool CSplitterStatic::IsRubberLineVisible() const { return m_line && !m_line->isHidden(); }

void CSplitterStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kBarColour));
}

void CSplitterStatic::DrawDragLine(int x, int y) {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    if (!m_line)
        m_line = new CSplitterRubberLine(parent);
    const QRect bar = geometry();
    // A 3-wide strip starting at x - 1 centres on x: x 102 gives pixels 101 to 103.
    if (m_orientation == SplitterOrientation::Vertical)
        m_line->ShowAt(QRect(x - 1, bar.top(), 3, bar.height()), true);
    else
        m_line->ShowAt(QRect(bar.left(), y - 1, bar.width(), 3), false);
}

void CSplitterStatic::HideDragLine() {
    if (m_line)
        m_line->hide();
}

void CSplitterStatic::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    const SplitterPoint centre = SplitterLogic::DragStart(m_orientation, ToPixel(geometry()));
    // Only the moving axis is set; the other coordinate of m_drag keeps its earlier value.
    if (m_orientation == SplitterOrientation::Vertical)
        m_drag.x = centre.x;
    else
        m_drag.y = centre.y;
    m_start = SplitterLogic::StartValue(m_orientation, m_drag);
    DrawDragLine(m_drag.x, m_drag.y);
}

void CSplitterStatic::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && parentWidget()) {
        // The event's position is in bar coordinates; mapping it to the parent matches the parent
        // rectangle starting at 0,0.
        const QPoint p = mapToParent(e->position().toPoint());
        const PixelRect parentRect{0, 0, parentWidget()->width(), parentWidget()->height()};
        m_drag = SplitterLogic::LimitDrag({p.x(), p.y()}, parentRect);
        DrawDragLine(m_drag.x, m_drag.y);
    }
    QWidget::mouseMoveEvent(e);
}

void CSplitterStatic::mouseReleaseEvent(QMouseEvent* e) {
    // The bar holds the mouse while the button is down, so a release anywhere
    // ends the drag at the last rubber-line position.
    if (e->button() == Qt::LeftButton && m_dragging) {
        HideDragLine();
        m_dragging = false;
        if (parentWidget()) {
            // The bar moves only on release; for example, a start of 102 and a drag of 150 give a
            // delta of +48.
            setGeometry(ToQRect(SplitterLogic::MoveBarTo(m_orientation, ToPixel(geometry()), m_drag)));
            update();
            // Emitted after the bar has moved, so the receiver sees its new geometry.
            emit moved(m_id, SplitterLogic::Delta(m_orientation, m_drag, m_start));
        }
    }
    QWidget::mouseReleaseEvent(e);
}

} // namespace velodar
