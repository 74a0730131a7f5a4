#pragma once
// The list server's link: one connection on a thread of its own, no
// reconnect. The thread connects (g_Timing.listConnectTimeoutMs), reports
// OnConnect, then every g_Timing.sessionPollMs receives one packet step,
// flushes the send ring and runs OnIdle, until the connection ends or Stop.
// With SetWakeOnQueue the period gives way to a wait that lasts until data
// comes, a packet is queued, a stop shuts the socket or IdleWaitMs is up.
//
// Threads: SetServer, Start, Stop and Shutdown from the controlling thread;
// OnPacket, OnIdle, OnClose and OnConnect run on the link thread.
// A derived class must call Stop() in its own destructor, because the link
// thread calls its overrides.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/net/BufferedSocket.h"
#include "engine/net/SessionThread.h"

namespace velodar {

class CCentralLink : public CBufferedSocket {
public:
    CCentralLink() = default;
    ~CCentralLink() override;

    // Stores the server (host up to 256 characters) and allocates the
    // 2048-byte send ring. 0, or -1 on a missing or over-long host or a
    // failed allocation.
    int SetServer(const char* host, std::uint16_t port);

    // Stops a running thread, keeps the user ID (up to 20 characters) and
    // password (up to 12) for this start, and starts the link thread.
    // 0, or -1 (running stays 0) when the thread cannot be created.
    int Start(const char* userId, const char* password);

    // Silent stop: running to 0 first (so the final OnClose sees it and
    // reports nothing), the socket shut down (a blocked connect or wait
    // returns), the thread joined, the socket closed. Returns promptly
    // whatever the thread is doing. Called on the link thread itself it only
    // asks the thread to end.
    void Stop();

    // At program exit: Stop and free the send ring.
    void Shutdown();

    bool IsRunning() const { return m_running.load() == 1; }

protected:
    // Link thread, every poll period while connected. Derived classes put
    // their keep-alives here.
    virtual void OnIdle() = 0;
    // Link thread: the connection ended (reason 1 receive side or stop, 0
    // send side or socket closed). The base does nothing.
    virtual void OnClose(int reason);
    // Link thread: the connect succeeded (ok 1, with this start's
    // credentials) or failed (ok 0, empty texts). Not called when the link
    // is stopped while connecting. The base does nothing.
    virtual void OnConnect(int ok, const char* userId, const char* password);

    const char* UserId() const { return m_userId.c_str(); }
    const char* Password() const { return m_password.c_str(); }

    // 1 while the thread should go on; the controlling thread clears it to
    // stop, and the thread clears it when it ends by itself.
    std::atomic<int> m_running{0};

private:
    void ThreadMain();
    int RunLink();

    CSessionThread m_worker;
    mutable std::mutex m_serverLock; // guards m_host and m_port
    std::string m_host;
    std::uint16_t m_port = 0;
    // Written by Start before the thread exists, read by the thread.
    std::string m_userId;
    std::string m_password;
};

} // namespace velodar
