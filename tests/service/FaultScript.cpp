/*
 * Holds the fault rules that tests set and hands them to the server one decision at a time.
 * Everything goes through the single m_mutex, so test threads and server threads may call in any
 * order. Answer rules are kept per packet code and counted down by Decide. The split settings are
 * only read on each send, while the merge count and the drop rule are taken and used up by the
 * server.
 */
#include "service/FaultScript.h"

namespace velodar::testservice {

void FaultScript::WithholdAnswer(uint16_t code, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Rule rule;
    rule.decision.action = Action::Withhold;
    rule.times = times;
    // Assigning replaces any earlier rule for this code, even one of another kind, so a code
    // carries at most one answer fault at a time.
    m_rules[code] = rule;
}

void FaultScript::DelayAnswer(uint16_t code, int ms, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Rule rule;
    rule.decision.action = Action::Delay;
    rule.decision.delayMs = ms;
    rule.times = times;
    m_rules[code] = rule;
}

void FaultScript::OversizeAnswer(uint16_t code, uint16_t length, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Rule rule;
    rule.decision.action = Action::Oversize;
    rule.decision.length = length;
    rule.times = times;
    m_rules[code] = rule;
}

void FaultScript::ClearAnswerRules() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

void FaultScript::SplitWrites(size_t segment, int gapMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_segment = segment;
    // A negative gap is stored as 0, so the segments then go out back to back.
    m_gapMs = gapMs < 0 ? 0 : gapMs;
}

void FaultScript::MergeNextWrites(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_merge = count < 0 ? 0 : count;
}

void FaultScript::DropAfterPackets(int packets, int connections) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any negative packet count becomes -1, which TakeDropRule treats as no rule, whatever the
    // connection limit says.
    m_dropPackets = packets < 0 ? -1 : packets;
    m_dropConnections = connections;
}

void FaultScript::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
    m_segment = 0;
    m_gapMs = 0;
    m_merge = 0;
    m_dropPackets = -1;
    m_dropConnections = 0;
}

FaultScript::Decision FaultScript::Decide(uint16_t code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_rules.find(code);
    if (it == m_rules.end())
        return {};
    Decision decision = it->second.decision;
    // A positive count falls by one per packet and the rule is removed when it reaches 0. For
    // example, times 2 gives two faulty packets and then normal sends. A count of -1 never falls,
    // so the rule stays.
    if (it->second.times > 0 && --it->second.times == 0)
        m_rules.erase(it);
    return decision;
}

size_t FaultScript::SplitSegment(int* gapMs) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    *gapMs = m_gapMs;
    return m_segment;
}

// Reading the count and zeroing it in one locked step lets only one connection take the whole
// rule.
int FaultScript::TakeMerge() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = m_merge;
    m_merge = 0;
    return count;
}

int FaultScript::TakeDropRule() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A connection limit of -1 never counts down, so every new connection is dropped. A positive
    // limit falls by one per accepted connection until 0 ends the rule.
    if (m_dropPackets < 0 || m_dropConnections == 0)
        return -1;
    if (m_dropConnections > 0)
        --m_dropConnections;
    return m_dropPackets;
}

} // namespace velodar::testservice
