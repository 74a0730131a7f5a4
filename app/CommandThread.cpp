/*
 * Runs posted jobs one at a time on a single worker thread. Post appends a ticketed entry under
 * m_lock and wakes the worker; Run pops entries and reports each result to the event sink; Stop
 * sets m_quit, clears the queue and waits on m_idle until Run marks itself ended. The queue and
 * every flag share m_lock. m_ended lets Start refuse to start again while an earlier thread is
 * still finishing.
 */
#include "app/CommandThread.h"

#include <chrono>

#include "engine/core/EventSink.h"
#include "platform/sync/ThreadName.h"

namespace velodar {

// Detaching avoids std::terminate when a joinable thread would be destroyed.
CCommandThread::~CCommandThread() {
    // A command that does not end is left to the process exit.
    if (!Stop(5000))
        m_thread.detach();
}

void CCommandThread::Start() {
    std::lock_guard lock(m_lock);
    if (m_running)
        return;
    // Assigning over a joinable std::thread would terminate the process, so an ended thread is
    // joined first.
    if (m_thread.joinable()) {
        // A thread that outlived an earlier Stop: it is still ending.
        if (!m_ended)
            return;
        m_thread.join();
    }
    m_quit = false;
    m_ended = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

std::uint32_t CCommandThread::Post(int command, Job job) {
    std::uint32_t ticket = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_running)
            return 0;
        // The ticket wraps past 0: after 0xFFFFFFFF the next ticket is 1.
        ticket = m_nextTicket++;
        if (m_nextTicket == 0)
            m_nextTicket = 1;
        m_queue.push_back({ticket, command, std::move(job)});
    }
    m_wake.notify_one();
    return ticket;
}

void CCommandThread::Run() {
    NameThisThread("commands");
    for (;;) {
        CEntry entry;
        {
            std::unique_lock lock(m_lock);
            // m_quit is checked first, so nothing more runs once Stop has asked for the end.
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                break;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        // The lock is released while the job runs, so Post and Pending do not wait on it. An empty
        // job yields 0.
        const int result = entry.job ? entry.job() : 0;
        EventSink().OnCommandDone(entry.ticket, entry.command, result);
        {
            std::lock_guard lock(m_lock);
            m_busy = false;
        }
    }
    std::lock_guard lock(m_lock);
    // Stop's wait on m_idle ends only when this flag is set under the lock.
    m_ended = true;
    m_idle.notify_all();
}

bool CCommandThread::Stop(int boundMs) {
    std::unique_lock lock(m_lock);
    // Never started, or already joined: nothing to stop.
    if (!m_thread.joinable())
        return true;
    m_running = false;
    m_quit = true;
    m_queue.clear();
    m_wake.notify_all();
    // On timeout the thread stays joinable and m_ended stays false, which is what makes Start
    // refuse.
    if (!m_idle.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_ended; }))
        return false;
    lock.unlock();
    m_thread.join();
    return true;
}

bool CCommandThread::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

std::size_t CCommandThread::Pending() const {
    std::lock_guard lock(m_lock);
    // A running job counts as one.
    return m_queue.size() + (m_busy ? 1 : 0);
}

} // namespace velodar
