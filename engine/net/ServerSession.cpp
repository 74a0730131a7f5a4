#include "engine/net/ServerSession.h"

#include <chrono>

#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/net/SessionLimits.h"
#include "platform/sync/ThreadName.h"

namespace velodar {

CServerSession::~CServerSession() {
    StopThread();
}

int CServerSession::SetServer(const char* host, std::uint16_t port) {
    if (!host || !*host || std::char_traits<char>::length(host) > kMaxHostLength)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_serverLock);
        m_host = host;
        m_port = port;
    }
    return AllocSendRing(kCentralRingSize);
}

int CServerSession::SetFallbackHost(const char* host) {
    std::string text = host ? host : "";
    if (text.size() > kMaxHostLength)
        return -1;
    std::lock_guard<std::mutex> lock(m_serverLock);
    m_fallbackHost = std::move(text);
    return 0;
}

int CServerSession::StartThread(const char* userId, const char* password) {
    if (m_worker.IsCurrent())
        return -1;
    m_reconnectUsed = 1;
    StopThread();
    m_userId = CutText(userId, kMaxUserIdLength);
    m_password = CutText(password, kMaxPasswordLength);
    ClearInterrupt();
    OpenRingWaits();
    return m_worker.Start(m_running, [this] { ThreadMain(); });
}

void CServerSession::StopThread() {
    // Senders waiting for ring room give up first: nothing will flush it.
    CloseRingWaits();
    m_worker.Stop(m_running, *this);
}

void CServerSession::OnClose(int) {}

void CServerSession::OnConnect(int, const char*, const char*) {}

bool CServerSession::ConnectWithFallback() {
    std::string host;
    std::string fallback;
    std::uint16_t port;
    {
        std::lock_guard<std::mutex> lock(m_serverLock);
        host = m_host;
        fallback = m_fallbackHost;
        port = m_port;
    }
    const int timeoutMs = g_Timing.cashConnectTimeoutMs.load();
    if (ConnectTcpMs(host.c_str(), port, timeoutMs) == 0)
        return true;
    if (m_running != 1 || fallback.empty())
        return false;
    return ConnectTcpMs(fallback.c_str(), port, timeoutMs) == 0;
}

void CServerSession::ThreadMain() {
    NameThisThread("cash session");
    ResetSendRing();
    ResetReceive();
    m_reconnectUsed = 0;
    for (;;) {
        if (!ConnectWithFallback()) {
            if (m_running == 1) {
                OnConnect(0, "", "");
                OnClose(1);
            }
            break;
        }
        if (m_running == 1)
            OnConnect(1, UserId(), Password());
        while (m_running == 1) {
            // A socket woken by queued packets waits inside the poll until
            // data, a request, a stop or the next idle duty, so a request
            // leaves at once and a quiet session sleeps; the others pause
            // one poll period.
            if (!WakesOnQueue())
                std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.sessionPollMs.load()));
            if (!IsOpen() || RecvPollIdle() < 0 || FlushSend() < 0)
                break;
            OnIdle();
        }
        if (m_running == 1 && g_bLoggedIn && m_reconnectUsed == 0) {
            m_reconnectUsed = 1;
            Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.reconnectDelayMs.load()));
            // The new connection starts clean: a packet the old one had only
            // partly sent or received would corrupt the new stream.
            ResetSendRing();
            ResetReceive();
            continue;
        }
        if (g_bLoggedIn)
            m_reconnectUsed = 0;
        OnClose(1);
        break;
    }
    m_running = 0;
    // Nothing flushes the ring any more: a sender waiting for room fails now.
    CloseRingWaits();
}

} // namespace velodar
