/*
 * Turns timer steps into monitor lines. The last seen keyword follows the responder even while
 * paused, and only a new, non-empty word seen while live is pushed to the front.
 */
#include "ui/servers/SearchWordMonitor.h"

#include "platform/text/ShownName.h"

namespace velodar {

bool CSearchWordMonitor::Step(bool responderRunning, bool loggedIn, const std::string& keyword) {
    if (!responderRunning || !loggedIn)
        return false;
    if (keyword == m_lastSeen)
        return false;
    m_lastSeen = keyword;
    if (keyword.empty() || !m_live)
        return false;
    // The size check comes before the push, so the lines clear at 101 and then hold 1.
    if (static_cast<int>(m_lines.size()) > kMaxLines)
        m_lines.clear();
    m_lines.push_front(MonitorLineText(keyword));
    return true;
}

const char* CSearchWordMonitor::TogglePause() {
    m_live = !m_live;
    // The caption names what the button does next.
    return PauseCaption(m_live);
}

std::string MonitorLineText(const std::string& word) { return ShownName(word); }

} // namespace velodar
