/*
 * Runs the list server's link. SetServer stores the address under m_serverLock and sizes the send
 * ring, and Start launches ThreadMain through m_worker. RunLink connects once, then loops receive,
 * flush and OnIdle until the socket fails or m_running leaves 1; a lost connection is never
 * retried.
 */
#include "engine/net/CentralLink.h"

#include <chrono>

#include "engine/core/EngineTiming.h"
#include "engine/net/SessionLimits.h"
#include "platform/sync/ThreadName.h"

namespace velodar {

CCentralLink::~CCentralLink() {
    Stop();
}

int CCentralLink::SetServer(const char* host, std::uint16_t port) {
    if (!host || !*host || std::char_traits<char>::length(host) > kMaxHostLength)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_serverLock);
        m_host = host;
        m_port = port;
    }
    return AllocSendRing(kCentralRingSize);
}

int CCentralLink::Start(const char* userId, const char* password) {
    // Stop on the link thread cannot join it, and assigning a new thread over a joinable
    // std::thread terminates the program, so a start from there is refused.
    if (m_worker.IsCurrent())
        return -1;
    Stop();
    m_userId = CutText(userId, kMaxUserIdLength);
    m_password = CutText(password, kMaxPasswordLength);
    // Stop's Interrupt left the interrupted mark set, and ConnectTcpMs fails at once while it is
    // set, so it is cleared before the new thread connects.
    ClearInterrupt();
    return m_worker.Start(m_running, [this] { ThreadMain(); });
}

void CCentralLink::Stop() {
    m_worker.Stop(m_running, *this);
}

void CCentralLink::Shutdown() {
    Stop();
    FreeSendRing();
}

void CCentralLink::OnClose(int) {}

void CCentralLink::OnConnect(int, const char*, const char*) {}

void CCentralLink::ThreadMain() {
    NameThisThread("list link");
    // A failed connect or a lost connection clears m_running itself, so IsRunning turns false
    // without a Stop.
    if (RunLink() < 0)
        m_running = 0;
}

int CCentralLink::RunLink() {
    ResetSendRing();
    ResetReceive();
    std::string host;
    std::uint16_t port;
    {
        std::lock_guard<std::mutex> lock(m_serverLock);
        host = m_host;
        port = m_port;
    }
    if (ConnectTcpMs(host.c_str(), port, g_Timing.listConnectTimeoutMs.load()) != 0) {
        // m_running is 0 here when Stop interrupted the connect, and then no failure is reported.
        if (m_running == 1)
            OnConnect(0, "", "");
        return -1;
    }
    if (m_running == 1)
        OnConnect(1, UserId(), Password());
    while (m_running == 1) {
        // A link woken by queued packets sleeps inside the wait until data,
        // a send, a stop or its next idle duty; the others pause a period.
        if (!WakesOnQueue())
            std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.sessionPollMs.load()));
        if (!IsOpen()) {
            OnClose(0);
            return -1;
        }
        if (RecvPollIdle() < 0) {
            OnClose(1);
            return -1;
        }
        if (FlushSend() < 0) {
            OnClose(0);
            return -1;
        }
        OnIdle();
    }
    OnClose(1);
    return 0;
}

} // namespace velodar
