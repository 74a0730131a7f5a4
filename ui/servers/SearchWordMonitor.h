#pragma once
// What the search-word monitor does on each step of its timer, without a
// window: the latest keyword that reached the own search responder becomes
// the newest line when it differs from the last one seen; past 100 lines
// the list starts again. While paused the last seen word still follows the
// responder, so the words of the pause are never added later.

#include <deque>
#include <string>

namespace velodar {

class CSearchWordMonitor {
public:
    static constexpr int kTimerId = 1818;
    static constexpr int kPeriodMs = 90;
    static constexpr int kMaxLines = 100;

    // One step of the timer. Only while the responder runs and the user is
    // logged in does it look at the keyword (at most the responder's 30
    // bytes). True when the lines changed.
    bool Step(bool responderRunning, bool loggedIn, const std::string& keyword);

    bool Live() const { return m_live; }
    // Pause and continue; the button's caption after the change.
    const char* TogglePause();
    static const char* PauseCaption(bool live) { return live ? "일시중지" : "계속"; }

    // Newest first.
    const std::deque<std::string>& Lines() const { return m_lines; }
    const std::string& LastSeen() const { return m_lastSeen; }

private:
    std::string m_lastSeen;
    bool m_live = true;
    std::deque<std::string> m_lines;
};

// A word as the list shows it: plain text, by the one rule of every window
// for names (platform/text/ShownName.h: a peer may send any byte).
std::string MonitorLineText(const std::string& word);

} // namespace velodar
