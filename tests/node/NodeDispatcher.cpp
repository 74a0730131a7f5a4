/*
 * Runs posted tasks and two timers on the one thread that calls Run. Post and Quit change state
 * under m_lock and wake the waiting loop through m_wake, and the timer calls set or clear a
 * deadline that Run reads under the same lock. Each pass of Run picks one piece of work while
 * holding the lock and runs it after the lock is released, so a task may post again or set the
 * timer without blocking on the mutex.
 */
#include "node/NodeDispatcher.h"

namespace velodar::node {

void CNodeDispatcher::Post(Task task) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    // The notify comes after the lock scope ends, so the woken Run does not at once block on a
    // mutex still held here.
    m_wake.notify_one();
}

void CNodeDispatcher::Quit() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_one();
}

void CNodeDispatcher::StartReconnectTimer(int ms) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A new start replaces any pending deadline. No wake is sent; Run reads the deadline on its
    // next pass of the loop.
    m_reconnectAt = Clock::now() + std::chrono::milliseconds(ms);
}

void CNodeDispatcher::KillReconnectTimer() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reconnectAt.reset();
}

void CNodeDispatcher::Run(int tickMs, const Task& onTick, const Task& onReconnect) {
    auto nextTick = Clock::now() + std::chrono::milliseconds(tickMs);
    for (;;) {
        Task task;
        bool reconnect = false;
        bool tick = false;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            for (;;) {
                // Quit is checked before the queue, so tasks still queued at that point are never
                // run.
                if (m_quit)
                    return;
                // Queued tasks are checked before the reconnect deadline and the tick, so a steady
                // stream of tasks delays both timers.
                if (!m_tasks.empty())
                    break;
                const auto now = Clock::now();
                if (m_reconnectAt && *m_reconnectAt <= now) {
                    m_reconnectAt.reset();
                    reconnect = true;
                    break;
                }
                if (nextTick <= now) {
                    tick = true;
                    break;
                }
                // Sleeps until the nearer of the two deadlines. A Post or Quit wakes it sooner,
                // and a spurious wakeup just repeats the checks.
                auto until = nextTick;
                if (m_reconnectAt && *m_reconnectAt < until)
                    until = *m_reconnectAt;
                m_wake.wait_until(lock, until);
            }
            if (!reconnect && !tick) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
        }
        if (task) {
            task();
        } else if (reconnect) {
            onReconnect();
        } else {
            // The next tick is measured from when this tick runs, not from the missed deadline, so
            // a late tick brings no catch-up ticks. For example, tickMs 1000 and a tick that runs
            // at 1.5 s put the next one at 2.5 s.
            nextTick = Clock::now() + std::chrono::milliseconds(tickMs);
            onTick();
        }
    }
}

} // namespace velodar::node
