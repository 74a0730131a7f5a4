#pragma once
// The one thread of a long-lived central-server link, and the rule by which
// it starts and stops: the running flag first (so the thread's last report
// sees it and stays silent), then interrupt the socket so a blocked wait
// returns, join, and only then close the socket.
//
// Threads: Start and Stop from the controlling thread. Stop from the link's
// own thread only clears the flag, because a thread cannot join itself.

#include <atomic>
#include <functional>
#include <thread>

#include "engine/net/TcpSocket.h"

namespace velodar {

class CSessionThread {
public:
    // True when called from the thread this object runs.
    bool IsCurrent() const;

    // Sets running to 1 and starts body on a new thread; 0, or -1 (and
    // running back to 0) when the thread cannot be created.
    int Start(std::atomic<int>& running, std::function<void()> body);

    void Stop(std::atomic<int>& running, CTcpSocket& socket);

private:
    std::thread m_thread;
};

} // namespace velodar
