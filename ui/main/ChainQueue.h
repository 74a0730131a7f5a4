#pragma once
// One queue for everything that drives the login chain on the window
// thread: the sessions' reports, the timers and the user's commands. A
// message box or a dialog opened inside a chain call runs a nested event
// loop that also delivers posted reports; a report handled there would run
// inside the call that opened the box (a lost session joining threads under
// a half-finished step). So while a chain call is on the stack every new
// input waits, and they run in order once the outermost call returned.
//
// Window thread only.

#include <deque>
#include <functional>

namespace velodar {

class CChainQueue {
public:
    using Task = std::function<void()>;

    // Runs the task now, or after the running one (and the ones before it)
    // when a chain call is on the stack.
    void Run(Task task);
    // A chain call is running (possibly inside a nested event loop).
    bool Busy() const { return m_depth > 0; }
    std::size_t Waiting() const { return m_held.size(); }

private:
    int m_depth = 0;
    std::deque<Task> m_held;
};

} // namespace velodar
