/*
 * Paints a button from one bitmap cut into three equal columns, picking the column from the
 * pressed and hover state, and draws a framed caption instead when the bitmap is null. Hover is
 * tracked by the enter and leave events, each of which repaints so the look follows the mouse.
 */
#include "ui/notes/StripButton.h"

#include <QPainter>

#include "controls/skin/ResourceImages.h"

namespace velodar {

CStripButton::CStripButton(int bitmapId, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), m_strip(CResourceImages::Bitmap(bitmapId)) {
    setText(caption);
    setAccessibleName(caption);
    setToolTip(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize CStripButton::sizeHint() const {
    if (m_strip.isNull())
        return {fontMetrics().horizontalAdvance(text()) + 16, 24};
    // Each look is one third of the strip's width: a 300 by 26 strip gives a 100 by 26 hint.
    return {m_strip.width() / 3, m_strip.height()};
}

int CStripButton::Look() const {
    if (isDown())
        return 2;
    // Pressed wins over hover, and a disabled button under the mouse keeps the normal look.
    return m_hover && isEnabled() ? 1 : 0;
}

void CStripButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.45);
    if (m_strip.isNull()) {
        painter.fillRect(rect(), palette().button());
        painter.setPen(palette().buttonText().color());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const int w = m_strip.width() / 3;
    // The source column starts at Look() times w: with w 100 the pressed look is taken from x 200,
    // then stretched over the whole widget.
    painter.drawPixmap(QRect(0, 0, width(), height()), m_strip, QRect(Look() * w, 0, w, m_strip.height()));
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void CStripButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CStripButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velodar
