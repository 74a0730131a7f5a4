/*
 * Wraps the notifier's motion in a Qt widget: each show and mouse event is passed to the motion
 * object and followed by Sync, and painting reads the motion's text rect and hover state to pick
 * the font and colour.
 */
#include "ui/popups/NotifierPopup.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velodar {

CTaskbarNotifier::CTaskbarNotifier(IPopupEnvironment& env) : CSlidePopupWindow(m_motion, env), m_motion(env) {
    setObjectName(QStringLiteral("notifier"));
    setWindowTitle(QStringLiteral("velodar notifier"));
    SetSkin(QImage());
    SetTextFont(QString(), 12, 0, 4);
}

CTaskbarNotifier::~CTaskbarNotifier() = default;

void CTaskbarNotifier::SetTextRect(const QRect& rect) {
    m_motion.SetTextRect({rect.x(), rect.y(), rect.width(), rect.height()});
}

void CTaskbarNotifier::Show(const std::string& text, int clickCode, bool autoHide) {
    // A 0 code returns before the screen is measured, as the motion would ignore it anyway.
    if (clickCode == 0)
        return;
    MeasureScreen();
    m_motion.Show(text, clickCode, autoHide);
    Sync();
}

void CTaskbarNotifier::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    PaintSkin(painter);
    // Hot only while the pointer rests on the text, not merely on the popup.
    const bool hot = m_motion.TextHot();
    painter.setFont(hot ? m_selectedFont : m_normalFont);
    painter.setPen(hot ? m_selectedColor : m_normalColor);
    const CPopupRect& r = m_motion.TextRect();
    const QRect box(r.x, r.y, r.width, r.height);
    // Plain text, centred and wrapped; what does not fit is cut at the box.
    painter.setClipRect(box);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, DisplayText());
}

void CTaskbarNotifier::mouseMoveEvent(QMouseEvent* event) {
    // Moves and enters share one path, so the cursor and hot state follow the pointer from its
    // first position.
    m_motion.MouseHover(Local(event->position()));
    UpdateCursor();
    Sync();
}

void CTaskbarNotifier::enterEvent(QEnterEvent* event) {
    m_motion.MouseHover(Local(event->position()));
    UpdateCursor();
    Sync();
}

void CTaskbarNotifier::leaveEvent(QEvent* event) {
    (void)event;
    m_motion.MouseLeave();
    Sync();
}

void CTaskbarNotifier::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button counts; other releases leave the motion untouched.
    if (event->button() != Qt::LeftButton)
        return;
    const int code = m_motion.MouseRelease(Local(event->position()));
    // Sync runs before the signal is queued, so a close box hit has started hiding before any
    // receiver runs.
    Sync();
    if (code == 0)
        return;
    ReportLater([this, code] { emit Clicked(code); });
}

void CTaskbarNotifier::UpdateCursor() {
    if (m_motion.HandCursor())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

} // namespace velodar
