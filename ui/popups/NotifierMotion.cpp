/*
 * Drives the notifier through timers: Show starts or restarts the slide, the stay's end starts the
 * hide delay, and each hide tick steps the popup back until Hide. Mouse calls pause and restart
 * the stay.
 */
#include "ui/popups/NotifierMotion.h"

namespace velodar {

CNotifierMotion::CNotifierMotion(IPopupEnvironment& env) : CSlideMotion(env, kTimes) {}

void CNotifierMotion::Show(const std::string& text, int clickCode, bool autoHide) {
    // A 0 code returns before anything changes, so the old text stays.
    if (clickCode == 0)
        return;
    m_text = text;
    m_clickCode = clickCode;
    if (m_autoHide)
        m_autoHide = autoHide;
    Measure();
    switch (m_state) {
    case kHidden:
        BeginAppear();
        break;
    case kAppearing:
        break; // the new text shows in the moving popup
    case kShown:
        StartTimer(kStayTimer, Times().stayMs);
        break;
    case kHiding:
        // Back out at once; the state stays 3 until the stay ends.
        KillTimer(kHideTimer);
        StartTimer(kStayTimer, Times().stayMs);
        PlaceShown();
        break;
    }
}

void CNotifierMotion::Hide() {
    CSlideMotion::Hide();
    m_clickCode = 1;
    // A hidden window has no pointer on it.
    m_mouseOver = false;
}

void CNotifierMotion::OnTimer(int id) {
    switch (id) {
    case kAppearTimer:
        AppearTick();
        break;
    case kStayTimer:
        KillTimer(kStayTimer);
        // With auto hide cleared the popup stays out until the close box sets it again.
        if (m_autoHide)
            StartTimer(kHideTimer, HideTiming().delayMs);
        break;
    case kHideTimer:
        m_state = kHiding;
        // Each hide tick sets the hiding state and takes one step; Hide runs once StepBack returns
        // true.
        if (StepBack())
            Hide();
        break;
    default:
        break;
    }
}

void CNotifierMotion::MouseHover(const CPopupPoint& p) {
    // Only the shown state pauses the stay; in other states a hover just records the point.
    if (m_state == kShown)
        KillTimer(kStayTimer);
    m_lastPos = p;
    m_mouseOver = true;
}

void CNotifierMotion::MouseLeave() {
    if (!m_mouseOver)
        return;
    m_mouseOver = false;
    if (m_state == kShown)
        StartTimer(kStayTimer, Times().stayMs);
}

int CNotifierMotion::MouseRelease(const CPopupPoint& p) {
    if (m_state != kHidden && InCloseBox(p)) {
        m_autoHide = true;
        KillTimer(kAppearTimer);
        KillTimer(kStayTimer);
        m_state = kHiding;
        StartTimer(kHideTimer, HideTiming().delayMs);
    }
    // The text test is separate from the close box test, so a release on the text returns the code
    // in any state.
    return InText(p) ? m_clickCode : 0;
}

bool CNotifierMotion::InText(const CPopupPoint& p) const {
    return p.x >= m_textRect.x && p.x < m_textRect.x + m_textRect.width && p.y >= m_textRect.y &&
           p.y < m_textRect.y + m_textRect.height;
}

} // namespace velodar
