#pragma once
// The cash server's session: a thread that connects to the server
// (g_Timing.cashConnectTimeoutMs), falls back to a second address (the list
// server's, given by SetFallbackHost) on the same port, and after losing the
// connection while the user is logged in reconnects once, after
// g_Timing.reconnectDelayMs. Each reconnect starts from an empty receive
// assembly and an empty send ring, so no half packet of the old connection
// reaches the new one.
//
// Threads: SetServer, SetFallbackHost, StartThread and StopThread from the
// controlling thread; OnPacket, OnIdle, OnClose and OnConnect run on the
// session thread. A derived class must call StopThread() in its own
// destructor, because the session thread calls its overrides.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/net/BufferedSocket.h"
#include "engine/net/SessionThread.h"

namespace velodar {

class CServerSession : public CBufferedSocket {
public:
    CServerSession() = default;
    ~CServerSession() override;

    // Stores the server (host up to 256 characters) and allocates the
    // 2048-byte send ring. 0 or -1 (missing or over-long host, allocation).
    int SetServer(const char* host, std::uint16_t port);
    // The address tried when the server's own does not answer; "" for none.
    // 0 or -1 (over-long host).
    int SetFallbackHost(const char* host);

    // Stops a running thread (it will not reconnect), keeps the user ID (up
    // to 20 characters) and password (up to 12) and starts the session
    // thread. 0, or -1 (running stays 0) when the thread cannot be created.
    int StartThread(const char* userId, const char* password);

    // Silent stop, as CCentralLink::Stop: running to 0, shutdown, join,
    // close; prompt even while the thread connects or waits, and a stopped
    // session never reconnects.
    void StopThread();

    bool IsRunning() const { return m_running.load() == 1; }

protected:
    // Session thread, after every poll while connected (at least once a
    // poll period; more often when queued packets wake the poll).
    virtual void OnIdle() = 0;
    // Session thread: the session ended (always reason 1 here). The base
    // does nothing.
    virtual void OnClose(int reason);
    // Session thread: connected (ok 1, with this start's credentials), or
    // both addresses failed (ok 0, empty texts; OnClose(1) follows). Not
    // called when the session is stopped while connecting.
    virtual void OnConnect(int ok, const char* userId, const char* password);

    const char* UserId() const { return m_userId.c_str(); }
    const char* Password() const { return m_password.c_str(); }

    // 1 while the thread should go on; cleared by the controlling thread to
    // stop and by the thread when it ends by itself.
    std::atomic<int> m_running{0};
    // 1 once the automatic reconnect of this connection loss was used; a
    // derived session clears it when its login is accepted again, so every
    // loss gets one reconnect.
    std::atomic<int> m_reconnectUsed{0};

private:
    void ThreadMain();
    bool ConnectWithFallback();

    CSessionThread m_worker;
    mutable std::mutex m_serverLock; // guards m_host, m_fallbackHost and m_port
    std::string m_host;
    std::string m_fallbackHost;
    std::uint16_t m_port = 0;
    // Written by StartThread before the thread exists, read by the thread.
    std::string m_userId;
    std::string m_password;
};

} // namespace velodar
