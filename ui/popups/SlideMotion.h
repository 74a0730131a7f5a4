#pragma once
// The moving part of a sliding popup without a window: its state (0 hidden,
// 1 appearing, 2 shown, 3 hiding), its rectangle and visibility, and its
// three timers (1 appear steps, 2 the stay, 3 hide steps) on a clock the
// owner supplies. The widget applies Rect() and Visible() after each call
// and calls Advance() when NextDueMs() comes; the tests drive a fake clock.
//
// Timers repeat until killed, like window timers. Advance() fires every
// timer that is due by the clock's time, in time order, and a timer started
// from inside a timer counts from the moment the firing one was due, so one
// large jump of a fake clock gives what many small ones would.
//
// Window thread only (the owner's).

#include <array>
#include <cstdint>
#include <optional>

#include "ui/popups/SlideGeometry.h"

namespace velodar {

struct CPopupPoint {
    int x = 0;
    int y = 0;
};

class IPopupEnvironment {
public:
    virtual ~IPopupEnvironment() = default;
    // A monotonic time in milliseconds.
    virtual std::int64_t NowMs() const = 0;
    // Where the mouse pointer is, in screen coordinates.
    virtual CPopupPoint CursorPos() const = 0;
};

struct CSlideTimes {
    int tolerance; // pixels a panel's ends may miss the screen's edges by
    int stepMs;    // the finest step of the slide
    int showMs;
    int stayMs;
    int hideMs;
};

class CSlideMotion {
public:
    enum EState { kHidden = 0, kAppearing = 1, kShown = 2, kHiding = 3 };
    enum ETimer { kAppearTimer = 1, kStayTimer = 2, kHideTimer = 3 };

    // The close box the skins draw at their top right (popup coordinates).
    static bool InCloseBox(const CPopupPoint& p) { return p.x > 154 && p.x < 163 && p.y >= 6 && p.y < 14; }

    CSlideMotion(IPopupEnvironment& env, const CSlideTimes& times);
    virtual ~CSlideMotion() = default;
    CSlideMotion(const CSlideMotion&) = delete;
    CSlideMotion& operator=(const CSlideMotion&) = delete;

    // The skin's size is the popup's full size.
    void SetSkinSize(int width, int height);
    int SkinWidth() const { return m_skinWidth; }
    int SkinHeight() const { return m_skinHeight; }
    // The screen the popup comes out on, the part of it no panel covers and
    // the tray icon's rectangle (empty: not known).
    void SetScreen(const CPopupRect& screen, const CPopupRect& available, const CPopupRect& trayIcon = {});

    // Stops every timer, puts the popup at (0, 0, 0, 0), hidden, state 0.
    virtual void Hide();

    void Advance();
    std::optional<std::int64_t> NextDueMs() const;

    int State() const { return m_state; }
    const CPopupRect& Rect() const { return m_rect; }
    bool Visible() const { return m_visible; }
    bool TimerActive(int id) const { return m_timers[Index(id)].active; }
    int TimerPeriod(int id) const { return m_timers[Index(id)].periodMs; }
    bool AnyTimerActive() const;
    const CSlideTimes& Times() const { return m_times; }
    // What the last Show worked out.
    EPlacement Placement() const { return m_placement; }
    CPanelRect Panel() const { return m_panel; }
    const CSlideTiming& ShowTiming() const { return m_show; }
    const CSlideTiming& HideTiming() const { return m_hide; }

protected:
    virtual void OnTimer(int id) = 0;

    void StartTimer(int id, int ms);
    void KillTimer(int id);
    void KillAllTimers();
    // Placement, distance and the appear and hide timings for the screen
    // and skin now set.
    void Measure();
    void PlaceAtStart() { m_rect = StartRect(m_placement, m_panel, m_skinWidth, m_skinHeight); }
    void PlaceShown() { m_rect = ShownRect(m_placement, m_panel, m_skinWidth, m_skinHeight); }
    // One step out (true when fully out) or back (true when gone).
    bool StepOut() { return AppearStep(m_placement, m_rect, m_show.increment, m_skinWidth, m_skinHeight); }
    bool StepBack() { return HideStep(m_placement, m_rect, m_hide.increment); }
    // A hidden popup is placed at its start and steps out on the appear timer.
    void BeginAppear();
    // The appear timer: one step out; fully out, the stay begins.
    void AppearTick();
    std::int64_t Now() const;
    const IPopupEnvironment& Env() const { return m_env; }
    bool Inside(const CPopupPoint& screenPoint) const;

    int m_state = kHidden;
    CPopupRect m_rect;
    bool m_visible = false;

private:
    struct Timer {
        bool active = false;
        int periodMs = 0;
        std::int64_t due = 0;
    };
    static int Index(int id) { return id >= 1 && id <= 3 ? id - 1 : 0; }

    IPopupEnvironment& m_env;
    CSlideTimes m_times;
    std::array<Timer, 3> m_timers{};
    std::optional<std::int64_t> m_firingAt;
    int m_skinWidth = 0;
    int m_skinHeight = 0;
    CPopupRect m_screen{0, 0, 1024, 768};
    CPopupRect m_available{0, 0, 1024, 768};
    CPopupRect m_trayIcon;
    EPlacement m_placement = kPlaceBottom;
    CPanelRect m_panel;
    CSlideTiming m_show;
    CSlideTiming m_hide;
};

} // namespace velodar
