/*
 * Runs the slide's three timers on the owner's clock and derives placement and timings from the
 * stored screen and skin. Measure must follow SetScreen and SetSkinSize and come before
 * BeginAppear, which places the popup at the start it computed. Advance fires the earliest due
 * active timer through the derived class's OnTimer, which calls back into StartTimer, KillTimer
 * and the step helpers.
 */
#include "ui/popups/SlideMotion.h"

namespace velodar {

CSlideMotion::CSlideMotion(IPopupEnvironment& env, const CSlideTimes& times) : m_env(env), m_times(times) {}

void CSlideMotion::SetSkinSize(int width, int height) {
    // Negative sizes become zero, so a missing size gives a slide distance of zero, which
    // SlideTiming turns into a single step.
    m_skinWidth = width > 0 ? width : 0;
    m_skinHeight = height > 0 ? height : 0;
}

void CSlideMotion::SetScreen(const CPopupRect& screen, const CPopupRect& available, const CPopupRect& trayIcon) {
    m_screen = screen;
    m_available = available;
    m_trayIcon = trayIcon;
}

void CSlideMotion::Hide() {
    // Every timer, not only the current state's: a stay or hide timer left
    // running would move the hidden popup again or run for ever.
    KillAllTimers();
    m_rect = {};
    m_visible = false;
    m_state = kHidden;
}

void CSlideMotion::Advance() {
    const std::int64_t now = m_env.NowMs();
    // A bound against a timer that restarts itself with no period.
    for (int guard = 0; guard < 100000; ++guard) {
        int next = 0;
        for (int id = 1; id <= 3; ++id) {
            const Timer& t = m_timers[Index(id)];
            // Only a strictly earlier due time replaces the choice, so ties go to the lowest id:
            // stay and hide both due at 100 fire stay first.
            if (t.active && t.due <= now && (next == 0 || t.due < m_timers[Index(next)].due))
                next = id;
        }
        if (next == 0)
            break;
        Timer& t = m_timers[Index(next)];
        // While set, Now() returns this due time, so a timer started from OnTimer counts from when
        // the firing one was due, not from a late clock.
        m_firingAt = t.due;
        // Moved before OnTimer so a kill or restart there is not overwritten afterwards; a zero
        // period still moves 1 ms so the loop ends. Example: period 16 due at 100 with now 140
        // fires at 100, 116 and 132, leaving 148.
        t.due += t.periodMs > 0 ? t.periodMs : 1;
        OnTimer(next);
        m_firingAt.reset();
    }
}

std::optional<std::int64_t> CSlideMotion::NextDueMs() const {
    std::optional<std::int64_t> next;
    for (const Timer& t : m_timers)
        if (t.active && (!next || t.due < *next))
            next = t.due;
    return next;
}

bool CSlideMotion::AnyTimerActive() const {
    for (const Timer& t : m_timers)
        if (t.active)
            return true;
    return false;
}

void CSlideMotion::StartTimer(int id, int ms) {
    Timer& t = m_timers[Index(id)];
    t.active = true;
    t.periodMs = ms;
    // Inside OnTimer this is the firing timer's due time: a stay started by the last appear step
    // due at 500 is due at 3500 even if Advance runs at 520.
    t.due = Now() + ms;
}

void CSlideMotion::KillTimer(int id) { m_timers[Index(id)].active = false; }

void CSlideMotion::KillAllTimers() {
    for (Timer& t : m_timers)
        t.active = false;
}

void CSlideMotion::Measure() {
    m_panel = PanelBesideTray(PanelRect(m_screen, m_available), m_screen, m_trayIcon);
    const CPlacement where = FindPlacement(m_panel, m_screen, m_times.tolerance, m_skinWidth, m_skinHeight);
    m_placement = where.placement;
    m_show = SlideTiming(m_times.showMs, m_times.stepMs, where.distance);
    m_hide = SlideTiming(m_times.hideMs, m_times.stepMs, where.distance);
}

std::int64_t CSlideMotion::Now() const { return m_firingAt ? *m_firingAt : m_env.NowMs(); }

bool CSlideMotion::Inside(const CPopupPoint& p) const {
    // Strict comparisons: a point on the border counts as outside, and the zero rectangle a hidden
    // popup has contains no point.
    return p.x > m_rect.x && p.x < m_rect.x + m_rect.width && p.y > m_rect.y && p.y < m_rect.y + m_rect.height;
}

void CSlideMotion::BeginAppear() {
    PlaceAtStart();
    m_visible = true;
    // The state is left as it was; the first AppearTick sets kAppearing.
    StartTimer(kAppearTimer, m_show.delayMs);
}

void CSlideMotion::AppearTick() {
    m_state = kAppearing;
    if (StepOut()) {
        KillTimer(kAppearTimer);
        StartTimer(kStayTimer, m_times.stayMs);
        m_state = kShown;
    }
}

} // namespace velodar
