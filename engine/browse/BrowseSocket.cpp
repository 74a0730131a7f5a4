/*
 * Runs one client session at a time on its own thread. Start records the peer under m_peerLock and
 * launches ThreadMain. ThreadMain connects with a timeout, resets the buffers and socket timeouts,
 * and then loops through receive, flush and the idle test, pausing between rounds. The loop ends
 * when running is cleared or a step fails, and hooks report each stage to the derived class. Stop
 * clears running, interrupts, joins and closes, in that order.
 */
#include "engine/browse/BrowseSocket.h"

#include "engine/core/EngineTiming.h"
#include "engine/peer/PeerProtocol.h"
#include "platform/text/Cp949.h"
#include "platform/sync/ThreadName.h"

#include <chrono>
#include <system_error>

namespace velodar {

CBrowseSocket::~CBrowseSocket() {
    // Stop runs before the ring is freed, so the session thread has ended and no longer uses the
    // ring.
    Stop();
    FreeSendRing();
}

int CBrowseSocket::AttachOwner() {
    m_running = 0;
    return AllocSendRing(kSendRingSize);
}

int CBrowseSocket::Start(std::uint32_t ip, std::uint16_t port, const char* userId) {
    // Called on the session thread, Stop would return without joining, and assigning a new thread
    // over a joinable one terminates the program. So the call is refused with 0.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        return 0;
    Stop();
    {
        std::lock_guard lock(m_peerLock);
        m_peerIp = ip;
        m_peerPort = port;
        // The user ID is cut to kPeerUserIdSize bytes, its size on the wire.
        m_peerUserId = TruncateCp949(userId != nullptr ? userId : "", kPeerUserIdSize);
    }
    OnSessionStarting();
    // The interrupt left by the Stop just above is cleared before the new session begins.
    ClearInterrupt();
    // running is set before the thread exists, so the loop's first check already sees it.
    m_running = 1;
    try {
        m_thread = std::thread(&CBrowseSocket::ThreadMain, this);
    } catch (const std::system_error&) {
        m_running = 0;
        return 0;
    }
    return 1;
}

void CBrowseSocket::Stop() {
    m_running = 0;
    // On the session thread only the flag is cleared, because a thread cannot join itself. The
    // loop sees the flag on its next check.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        return;
    Interrupt();
    if (m_thread.joinable())
        m_thread.join();
    Close();
}

std::string CBrowseSocket::PeerUserId() const {
    std::lock_guard lock(m_peerLock);
    return m_peerUserId;
}

void CBrowseSocket::OnSessionStarting() {}

int CBrowseSocket::CheckIdle() {
    return 0;
}

void CBrowseSocket::OnClose(int) {}

void CBrowseSocket::OnConnect(int) {}

void CBrowseSocket::ThreadMain() {
    NameThisThread("browse");
    OnStart();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    {
        std::lock_guard lock(m_peerLock);
        addr.sin_addr.s_addr = m_peerIp;
        addr.sin_port = m_peerPort;
    }
    if (ConnectTcpMs(addr, g_Timing.browseConnectTimeoutMs.load()) != 0) {
        OnConnect(0);
    } else {
        ResetSendRing();
        ResetReceive();
        SetSendTimeout(g_Timing.browseSocketTimeoutSec.load());
        SetRecvTimeout(g_Timing.browseSocketTimeoutSec.load());
        OnConnect(1);
        int reason = 0;
        for (;;) {
            if (m_running.load() == 0)
                break;
            // running is checked again after the poll, because a hook called during the poll may
            // have used EndSession, or Stop may have come while the poll was blocked.
            if (RecvPoll() < 0 || m_running.load() == 0)
                break;
            if (FlushSend() < 0)
                break;
            if (CheckIdle() < 0) {
                reason = 1;
                break;
            }
            // The pause is read from g_Timing each round, so a change takes effect in a session
            // that is already running.
            std::this_thread::sleep_for(std::chrono::milliseconds(g_Timing.browseLoopSleepMs.load()));
        }
        OnClose(reason);
    }
    OnStop();
    m_running = 0;
    Close();
}

} // namespace velodar
