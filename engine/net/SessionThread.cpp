/*
 * Owns the one std::thread of a session and applies the start and stop order. Start raises the
 * flag before the thread exists, so the body sees 1 from its first step.
 */
#include "engine/net/SessionThread.h"

#include <system_error>

namespace velodar {

bool CSessionThread::IsCurrent() const {
    return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

int CSessionThread::Start(std::atomic<int>& running, std::function<void()> body) {
    running = 1;
    try {
        m_thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        running = 0;
        return -1;
    }
    return 0;
}

void CSessionThread::Stop(std::atomic<int>& running, CTcpSocket& socket) {
    running = 0;
    socket.Interrupt();
    if (m_thread.joinable()) {
        // A thread cannot join itself, so here the socket stays open for the running loop to
        // notice.
        if (IsCurrent())
            return;
        m_thread.join();
    }
    // Closing only after the join keeps the handle valid for as long as the thread uses it.
    socket.Close();
}

} // namespace velodar
