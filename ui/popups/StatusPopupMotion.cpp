/*
 * Gives CSlideMotion the status popup's rules: Show starts or resumes the slide, OnTimer runs the
 * appear steps, the stay and the hide steps, and the mouse calls set the link's hot flag or report
 * a click. Before each step back the hide timer checks whether the pointer is on the popup.
 */
#include "ui/popups/StatusPopupMotion.h"

namespace velodar {

std::array<std::string, 3> CStatusPopupMotion::StatusLines(bool connected, int sending, int sendingKBps,
                                                           int receiving, int receivingKBps) {
    // Not connected ignores the counts and speeds given and shows zeros.
    if (!connected)
        return {"연결 되지 않았음", "0개 보내는중(0kb/s)", "0개 받는중(0kb/s)"};
    // Counts and speeds print as whole numbers: sending 2 at 35 gives "2" and "35" in the second
    // line.
    return {"서버와 연결 되었음",
            std::to_string(sending) + "개 보내는중(" + std::to_string(sendingKBps) + "kb/s)",
            std::to_string(receiving) + "개 받는중(" + std::to_string(receivingKBps) + "kb/s)"};
}

CStatusPopupMotion::CStatusPopupMotion(IPopupEnvironment& env)
    : CSlideMotion(env, kTimes), m_lines(StatusLines(false, 0, 0, 0, 0)) {}

void CStatusPopupMotion::SetStatus(bool connected, int sending, int sendingKBps, int receiving, int receivingKBps) {
    m_lines = StatusLines(connected, sending, sendingKBps, receiving, receivingKBps);
}

void CStatusPopupMotion::Show() {
    Measure();
    switch (m_state) {
    case kHidden:
        BeginAppear();
        break;
    case kAppearing:
    case kShown:
        m_visible = true; // the stay is not restarted
        break;
    case kHiding:
        m_visible = true;
        // The hide timer stops and appear steps resume from the current rectangle; the state stays
        // kHiding until the first tick sets kAppearing.
        KillTimer(kHideTimer);
        StartTimer(kAppearTimer, ShowTiming().delayMs);
        break;
    }
}

void CStatusPopupMotion::OnTimer(int id) {
    switch (id) {
    case kAppearTimer:
        AppearTick();
        break;
    case kStayTimer:
        // The stay fires once. The hide steps follow at the hide timing's delay: 400 ms over 10 ms
        // steps with a height of 110 gives min(20, 110) = 20 steps of 5 px every 20 ms.
        KillTimer(kStayTimer);
        StartTimer(kHideTimer, HideTiming().delayMs);
        break;
    case kHideTimer:
        // Pointer on the popup in screen coordinates: no step back, and the stay restarts at
        // kRecheckMs, so one second later the hide timer begins again from where the popup stands.
        if (Inside(Env().CursorPos())) {
            KillTimer(kHideTimer);
            StartTimer(kStayTimer, kRecheckMs);
            break;
        }
        m_state = kHiding;
        // Once nothing is left, Hide stops every timer and resets the rectangle, visibility and
        // state.
        if (StepBack())
            Hide();
        break;
    default:
        break;
    }
}

CStatusPopupMotion::EClick CStatusPopupMotion::MouseRelease(const CPopupPoint& p) {
    if (InLink(p))
        return EClick::Link;
    if (InCloseBox(p)) {
        // The close box hides at once and reports nothing, so the window sends no signal.
        Hide();
        return EClick::None;
    }
    return EClick::Body;
}

void CStatusPopupMotion::MouseMove(const CPopupPoint& p) {
    if (!OnLink(p))
        m_linkHot = false;
}

void CStatusPopupMotion::MouseHover(const CPopupPoint& p) {
    if (OnLink(p))
        m_linkHot = true;
}

void CStatusPopupMotion::MouseLeave() { m_linkHot = false; }

} // namespace velodar
