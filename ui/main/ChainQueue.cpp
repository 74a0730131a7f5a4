/*
 * Each task is queued, and only the outermost call drains the queue, in order.
 */
#include "ui/main/ChainQueue.h"

namespace velodar {

void CChainQueue::Run(Task task) {
    m_held.push_back(std::move(task));
    if (m_depth > 0)
        return;
    while (!m_held.empty()) {
        Task next = std::move(m_held.front());
        m_held.pop_front();
        // Counted before the call, so tasks it adds only queue.
        ++m_depth;
        next();
        --m_depth;
    }
}

} // namespace velodar
