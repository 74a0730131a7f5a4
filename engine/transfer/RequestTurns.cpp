/*
 * Take gives each caller the next ticket and waits until m_serving reaches it; Release advances
 * m_serving and wakes every waiter, so turns follow arrival order.
 */
#include "engine/transfer/RequestTurns.h"

namespace velodar {

void CRequestTurns::Take() {
    std::unique_lock lock(m_lock);
    // The holder re-entering only deepens the count, so it never waits on itself.
    if (m_depth > 0 && m_holder == std::this_thread::get_id()) {
        ++m_depth;
        return;
    }
    const std::uint64_t ticket = m_nextTicket++;
    m_changed.wait(lock, [&] { return m_serving == ticket; });
    m_holder = std::this_thread::get_id();
    m_depth = 1;
}

void CRequestTurns::Release() {
    std::lock_guard lock(m_lock);
    if (--m_depth > 0)
        return;
    m_holder = std::thread::id();
    ++m_serving;
    m_changed.notify_all();
}

int CRequestTurns::Waiting() const {
    std::lock_guard lock(m_lock);
    // Tickets handed out but not yet served, less the one being served.
    const std::uint64_t out = m_nextTicket - m_serving;
    return static_cast<int>(out > 0 ? out - 1 : 0);
}

} // namespace velodar
