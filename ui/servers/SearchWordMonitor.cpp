#include "ui/servers/SearchWordMonitor.h"

namespace velodar {

bool CSearchWordMonitor::Step(bool responderRunning, bool loggedIn, const std::string& keyword) {
    if (!responderRunning || !loggedIn)
        return false;
    if (keyword == m_lastSeen)
        return false;
    m_lastSeen = keyword;
    if (keyword.empty() || !m_live)
        return false;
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

std::string MonitorLineText(const std::string& word) {
    std::string out = word;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f)
            c = ' ';
    }
    return out;
}

} // namespace velodar
