#pragma once
// The one way every page's transfer requests reach the queues. A request
// may ask the user (a message box with its own event loop); a click made
// inside that loop must not start a second request inside the first one's
// question, so it waits here and runs when the first has returned, in the
// order the requests were made. Window thread only.

#include <cstddef>
#include <deque>
#include <functional>

namespace velodar {

class CTransferFunnel {
public:
    using Request = std::function<void()>;

    // Runs the request now, or after the requests before it when one is
    // running (this call then returns at once).
    void Submit(Request request);
    bool Busy() const { return m_running; }
    std::size_t Waiting() const { return m_waiting.size(); }

private:
    std::deque<Request> m_waiting;
    bool m_running = false;
};

} // namespace velodar
