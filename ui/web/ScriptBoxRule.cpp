#include "ui/web/ScriptBoxRule.h"

namespace velodar {

CScriptBoxRule::EVerdict CScriptBoxRule::Ask(std::int64_t nowMs, std::uint64_t gestures) {
    // The person's click or key on the page since the last box starts it afresh.
    if (gestures != m_gestures) {
        m_gestures = gestures;
        m_quiet = false;
        m_asked.clear();
    }
    if (m_quiet)
        return EVerdict::Answer;
    while (!m_asked.empty() && nowMs - m_asked.front() >= kWindowMs)
        m_asked.pop_front();
    if (static_cast<int>(m_asked.size()) >= kMaxBoxes) {
        m_quiet = true;
        m_asked.clear();
        return EVerdict::AnswerAndTell;
    }
    m_asked.push_back(nowMs);
    return EVerdict::Show;
}

} // namespace velodar
