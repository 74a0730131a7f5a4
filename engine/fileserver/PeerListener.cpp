#include "engine/fileserver/PeerListener.h"

#include "engine/core/EngineTiming.h"
#include "engine/fileserver/ServedTransferList.h"
#include "platform/sync/ThreadName.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace velodar {

CPeerListener* g_pPeerListener = nullptr;

CPeerListener* CreatePeerListener() {
    if (g_pPeerListener == nullptr)
        g_pPeerListener = new CPeerListener();
    return g_pPeerListener;
}

void DestroyPeerListener() {
    if (g_pPeerListener == nullptr)
        return;
    g_pPeerListener->Stop();
    g_pPeerListener->Close();
    delete g_pPeerListener;
    g_pPeerListener = nullptr;
}

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

CPeerListener::~CPeerListener() {
    Stop();
    Close();
}

void CPeerListener::Reset() {
    StopAcceptThread();
    Close();
    ResetPool();
}

int CPeerListener::Listen(std::uint16_t port) {
    Close();
    ClearInterrupt();
    m_port = port;
    return ListenOn(port) == 0 ? 0 : -1;
}

std::uint16_t CPeerListener::GetPort() {
    const SOCKET s = Handle();
    if (s == INVALID_SOCKET)
        return 0;
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        Close();
        return 0;
    }
    return addr.sin_port;
}

int CPeerListener::Start(int maxUploadSessions, int maxDownloadSessions) {
    SetLimits(maxUploadSessions, maxDownloadSessions);
    if (m_running || m_acceptThread.joinable())
        return -1;
    m_running = true;
    try {
        m_acceptThread = std::thread(&CPeerListener::AcceptLoop, this);
    } catch (const std::system_error&) {
        m_running = false;
        return -1;
    }
    return 0;
}

int CPeerListener::StopAcceptThread() {
    if (!m_acceptThread.joinable())
        return -1;
    // The accept thread ends first, so no session is attached or started
    // while the others are being stopped.
    m_running = false;
    Interrupt();
    WakeReaper();
    m_acceptThread.join();
    std::lock_guard lock(PoolLock());
    StopAllListed();
    while (CPeerSession* session = FirstListed()) {
        {
            CServedTransferList::CLock served(g_ServedTransferList);
            g_ServedTransferList.DetachSession(session);
        }
        ReleaseAndForget(session);
    }
    // A stopped server keeps no thread waiting for a next visitor.
    EndSessionThreads();
    return 0;
}

void CPeerListener::Stop() {
    StopAcceptThread();
    std::lock_guard lock(m_reapLock);
    m_reapQueue.clear();
}

void CPeerListener::QueueSessionClose(IPeerSessionControl* session) {
    if (session == nullptr)
        return;
    // No pool lock here: callers may hold the served-transfer lock, which
    // comes after the pool lock.
    {
        std::lock_guard lock(m_reapLock);
        m_reapQueue.push_back(session);
    }
    WakeReaper();
}

CPeerSession* CPeerListener::ListedSession(const IPeerSessionControl* session) {
    CPeerSession* found = nullptr;
    ForEachListed([&](CPeerSession* listed) {
        if (static_cast<const IPeerSessionControl*>(listed) == session)
            found = listed;
    });
    return found;
}

void CPeerListener::ReleaseAndForget(CPeerSession* session) {
    Release(session);
    const IPeerSessionControl* identity = session;
    std::lock_guard lock(m_reapLock);
    std::erase(m_reapQueue, identity);
}

void CPeerListener::AcceptLoop() {
    NameThisThread("file server");
    while (m_running) {
        TakeReapWake();
        // A pass that reaped may have left more behind: the next one comes at
        // once. Otherwise the wait lasts until a connection comes or the wake
        // says a session ended, a close was queued or the server stops; only
        // without a wake does the pass look again after the poll period.
        const bool reaped = ReapOne();
        const int wakeFd = ReapWakeFd();
        const int waitMs = reaped ? 0 : wakeFd >= 0 ? -1 : g_Timing.peerAcceptPollMs.load();
        const int ready = SockWaitOrWake(Handle(), POLLIN, wakeFd, waitMs, nullptr);
        if (!m_running)
            break;
        if (ready < 0) {
            SleepMs(20);
            continue;
        }
        if (ready == 0)
            continue;
        sockaddr_in address{};
        const SOCKET s = SockAccept(Handle(), &address);
        if (s == INVALID_SOCKET) {
            SleepMs(50);
            continue;
        }
        if (OnAccepted(s, address) < 0)
            SockClose(s);
    }
    ReapOne();
}

int CPeerListener::OnAccepted(SOCKET s, const sockaddr_in& address) {
    std::lock_guard lock(PoolLock());
    CPeerSession* session = Acquire();
    if (session == nullptr)
        return -1;
    session->Attach(this, s, address);
    // Without its thread the session is released at once; that closes the
    // socket it took over, so the caller must not close it again.
    if (session->StartThread() < 0)
        Release(session);
    return 0;
}

bool CPeerListener::ReapOne() {
    IPeerSessionControl* queued = nullptr;
    {
        std::lock_guard lock(m_reapLock);
        if (!m_reapQueue.empty()) {
            queued = m_reapQueue.front();
            m_reapQueue.pop_front();
        }
    }
    std::lock_guard lock(PoolLock());
    // The queued pointer is only an identity until the pool confirms it:
    // the page may have copied it out of an entry whose session is gone.
    // The stop does not wait: a stopped download may still wait for its
    // payment's answer, and the accept thread must not wait with it. The
    // session is reaped once its conversation has ended.
    if (CPeerSession* session = queued != nullptr ? ListedSession(queued) : nullptr)
        session->StopTransfer();
    CPeerSession* finished = FirstFinished();
    if (finished == nullptr)
        return queued != nullptr;
    {
        CServedTransferList::CLock served(g_ServedTransferList);
        g_ServedTransferList.DetachSession(finished);
    }
    ReleaseAndForget(finished);
    return true;
}

} // namespace velodar
