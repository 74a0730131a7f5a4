#pragma once
// The node's window thread: runs posted tasks one at a time in the order
// they were posted, plus two timers (the login chain's one-shot reconnect
// timer and the periodic window tick). Everything that touches the login
// chain runs here.
//
// Threads: Post and Quit from any thread; Run on the thread that becomes the
// dispatcher; the timer calls only from inside a task.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace velodar::node {

class CNodeDispatcher {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    void Post(Task task);
    // Run returns after the task running now.
    void Quit();
    // Runs until Quit; onTick every tickMs, onReconnect when its timer fires.
    void Run(int tickMs, const Task& onTick, const Task& onReconnect);

    void StartReconnectTimer(int ms);
    void KillReconnectTimer();

private:
    std::mutex m_lock; // guards the queue, m_quit and the deadline
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_quit = false;
    std::optional<Clock::time_point> m_reconnectAt;
};

} // namespace velodar::node
