#include "platform/sync/Event.h"

namespace velodar {

CEvent::CEvent(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_set(initiallySet) {}

void CEvent::Set() {
    // Notify under the lock: a waiter that wakes may destroy the event at
    // once, and must not do so while this call still touches it.
    std::lock_guard lock(m_mutex);
    m_set = true;
    if (m_manualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void CEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CEvent::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cond.wait_for(lock, timeout, [this] { return m_set; }))
        return false;
    if (!m_manualReset)
        m_set = false;
    return true;
}

void CEvent::Wait() {
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [this] { return m_set; });
    if (!m_manualReset)
        m_set = false;
}

} // namespace velodar
