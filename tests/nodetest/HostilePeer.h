#pragma once
// A raw file server on 127.0.0.1 that a test lists as a user: it accepts a
// browse visitor and answers every request with names meant to climb out of
// the visitor's download folder ("..\..\x", "/etc/x", "C:\x" and folder
// listings whose target folder climbs), next to a few harmless ones. Any
// other session type is refused in its hello. One thread serves one
// conversation at a time until the object goes.

#include <atomic>
#include <cstdint>
#include <thread>

namespace velodar::nodetest {

class HostilePeer {
public:
    HostilePeer();
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // Host order; 0 when the socket could not listen.
    std::uint16_t Port() const { return m_port; }
    int Conversations() const { return m_conversations.load(); }

private:
    void Run();
    void Serve(int fd);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_conversations{0};
    std::thread m_thread;
};

} // namespace velodar::nodetest
