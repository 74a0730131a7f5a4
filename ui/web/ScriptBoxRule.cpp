#include "ui/web/ScriptBoxRule.h"

namespace velodar {

CScriptBoxRule::EVerdict CScriptBoxRule::Ask(std::int64_t nowMs, std::uint64_t gestures) {
    // The person's click or key on the page since the last box lifts its quiet.
    if (gestures != m_gestures) {
        m_gestures = gestures;
        m_quiet = false;
    }
    if (m_quiet)
        return EVerdict::Answer;
    while (!m_shown.empty() && nowMs - m_shown.front() >= kWindowMs)
        m_shown.pop_front();
    if (static_cast<int>(m_shown.size()) >= kMaxBoxes) {
        m_quiet = true;
        return EVerdict::AnswerAndTell;
    }
    m_shown.push_back(nowMs);
    return EVerdict::Show;
}

} // namespace velodar
