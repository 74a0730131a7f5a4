/*
 * Draws the status popup and forwards its mouse events to its CStatusPopupMotion member, calling
 * Sync after each so the window follows the motion. The base is handed a reference to m_motion
 * before that member is built; the base constructor only stores it, and SetSkin in the body
 * reaches the motion after it exists. Show measures the primary screen first, so the placement
 * uses the panel and tray icon as they are now.
 */
#include "ui/popups/StatusPopup.h"

#include <QMouseEvent>
#include <QPainter>

namespace velodar {
namespace {

// Where the three lines and the link are drawn.
const QRect kLineRects[3] = {{29, 31, 171, 14}, {29, 51, 171, 14}, {29, 70, 171, 14}};
const QRect kLinkRect{30, 88, 120, 14};

} // namespace


CTaskbarSmartInfo::CTaskbarSmartInfo(IPopupEnvironment& env) : CSlidePopupWindow(m_motion, env), m_motion(env) {
    setObjectName(QStringLiteral("statusPopup"));
    setWindowTitle(QStringLiteral("velodar status"));
    setCursor(Qt::PointingHandCursor);
    // A null picture: the artwork's size and the plain face.
    SetSkin(QImage());
    // Normal text plain, text under the pointer underlined (style bit 4).
    SetTextFont(QString(), 12, 0, 4);
    SetTextColor(QColor(0, 0, 0), QColor(0, 0, 200));
}

CTaskbarSmartInfo::~CTaskbarSmartInfo() = default;

void CTaskbarSmartInfo::SetStatus(bool connected, int sending, int sendingKBps, int receiving, int receivingKBps) {
    m_motion.SetStatus(connected, sending, sendingKBps, receiving, receivingKBps);
    update();
}

void CTaskbarSmartInfo::ShowFor(bool loggedIn, int sending, int receiving, std::time_t now) {
    if (loggedIn) {
        const CTransferSpeeds speeds = ComputeTransferSpeeds(now);
        SetStatus(true, sending, speeds.sendingKBps, receiving, speeds.receivingKBps);
    } else {
        SetStatus(false, 0, 0, 0, 0);
    }
    Show();
}

void CTaskbarSmartInfo::Show() {
    MeasureScreen();
    m_motion.Show();
    Sync();
}

void CTaskbarSmartInfo::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    PaintSkin(painter);
    painter.setFont(m_normalFont);
    // The status lines take the normal font in black and wrap inside their rectangles.
    painter.setPen(QColor(0, 0, 0));
    const auto& lines = m_motion.Lines();
    for (int i = 0; i < 3; ++i)
        painter.drawText(kLineRects[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromStdString(lines[static_cast<std::size_t>(i)]));
    const bool hot = m_motion.LinkHot();
    painter.setFont(hot ? m_selectedFont : m_normalFont);
    // The link is red while the pointer is off it and takes the selected font and colour while it
    // is on it.
    painter.setPen(hot ? m_selectedColor : QColor(255, 0, 0));
    painter.drawText(kLinkRect, Qt::AlignRight | Qt::AlignTop, QString::fromUtf8(CStatusPopupMotion::kLinkText));
}

void CTaskbarSmartInfo::mouseMoveEvent(QMouseEvent* event) {
    // The pointer rests a moment later: both at once here.
    const CPopupPoint p = Local(event->position());
    m_motion.MouseMove(p);
    m_motion.MouseHover(p);
    Sync();
}

void CTaskbarSmartInfo::leaveEvent(QEvent* event) {
    (void)event;
    m_motion.MouseLeave();
    Sync();
}

void CTaskbarSmartInfo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const CStatusPopupMotion::EClick click = m_motion.MouseRelease(Local(event->position()));
    // Synced before reporting: a release on the close box has already hidden the motion, and the
    // window follows at once.
    Sync();
    if (click == CStatusPopupMotion::EClick::None)
        return;
    // Emitted from the event loop later because a receiver may delete this window; click is
    // captured by value.
    ReportLater([this, click] {
        if (click == CStatusPopupMotion::EClick::Link)
            emit LinkClicked();
        else
            emit Clicked();
    });
}

} // namespace velodar
