#pragma once
// The own file server: the listening socket, the pool of 200 sessions and
// the accept thread, which also reaps one finished session per pass. A pass
// waits for a connection or the pool's reap wake (a session ended, a close
// was queued, the stop), not for a period: a quiet server never wakes.
//
// Threads: Reset, Listen, Start, StopAcceptThread and Stop come from the
// thread that drives the login (one at a time); GetPort and SetUserLimits
// from any thread; QueueSessionClose from any thread (the user interface,
// possibly while it holds the served-transfer lock), it never waits.

#include "engine/fileserver/PeerSessionPool.h"
#include "engine/net/TcpSocket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace velodar {

class CPeerListener : public CTcpSocket, public CPeerSessionPool {
public:
    CPeerListener() = default;
    ~CPeerListener() override;
    CPeerListener(const CPeerListener&) = delete;
    CPeerListener& operator=(const CPeerListener&) = delete;

    // Before every login, after the previous one was stopped: closes the
    // listening socket and empties the pool.
    void Reset();
    // Listens on every interface; port 0 lets the system choose. 0 / -1.
    int Listen(std::uint16_t port);
    // The listening port in network byte order; 0 without a socket.
    std::uint16_t GetPort();
    // Sets the limits (upload sessions = MAXDOWN + 1, download sessions =
    // MAXUP + 1) and starts the accept thread. -1 when it runs already or
    // cannot be created.
    int Start(int maxUploadSessions, int maxDownloadSessions);
    // -1 when the accept thread does not run. Otherwise ends it, then stops
    // and releases every session (each thread has ended when this returns).
    int StopAcceptThread();
    // StopAcceptThread and an empty reap queue; at program exit.
    void Stop();
    // Asks the accept thread to stop that session (the pointer a
    // served-transfer entry holds); returns at once and never touches the
    // session itself. The accept thread stops it only while it is one of
    // this pool's sessions in use: a session that has ended and been
    // released meanwhile, or any other pointer, is ignored, and a request
    // still queued when its session is released goes with it, so that
    // slot's next visitor is not stopped in its place. Null does nothing.
    // The pointer names a session only while an entry holds it: one copied
    // out before the session's release may name the slot's next visitor.
    void QueueSessionClose(IPeerSessionControl* session);

    bool IsAccepting() const { return m_running.load(); }

private:
    void AcceptLoop();
    int OnAccepted(SOCKET s, const sockaddr_in& address);
    // True when it stopped or released a session: more may be waiting.
    bool ReapOne();
    // Caller holds PoolLock(). The listed session that the pointer names, or
    // null when none does.
    CPeerSession* ListedSession(const IPeerSessionControl* session);
    // Caller holds PoolLock(). Releases the session and takes it off the
    // reap queue.
    void ReleaseAndForget(CPeerSession* session);

    std::thread m_acceptThread;
    std::atomic<bool> m_running{false};
    std::uint16_t m_port = 0; // as last given to Listen (host order)
    std::mutex m_reapLock;    // guards m_reapQueue; taken after the served-transfer lock
    std::deque<IPeerSessionControl*> m_reapQueue; // identities only, never called
};

// The one file server of the process; null before CreatePeerListener.
extern CPeerListener* g_pPeerListener;
CPeerListener* CreatePeerListener();
void DestroyPeerListener();

} // namespace velodar
