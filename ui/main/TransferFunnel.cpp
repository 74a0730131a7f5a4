/*
 * Queues each request and drains the queue in order when none is running, so a request submitted
 * during another runs after it returns.
 */
#include "ui/main/TransferFunnel.h"

namespace velodar {

void CTransferFunnel::Submit(Request request) {
    m_waiting.push_back(std::move(request));
    if (m_running)
        return;
    m_running = true;
    while (!m_waiting.empty()) {
        Request next = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (next)
            next();
    }
    m_running = false;
}

} // namespace velodar
