#pragma once
// A threaded client conversation on a framed, non-blocking socket: one
// session thread per Start connects to a peer's server, then polls the
// socket (receive, flush the send ring, idle test) until the peer closes,
// an error, the idle test or Stop ends it. Derived classes put the
// conversation into the hooks below.
//
// Threads: AttachOwner, Start and Stop from the controlling thread (never
// from a hook). Every hook runs on the session thread. SendPacket (the base)
// from any thread. A derived class must call Stop() in its own destructor,
// because the session thread calls its overrides.

#include "engine/net/BufferedSocket.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace velodar {

class CBrowseSocket : public CBufferedSocket {
public:
    static constexpr int kSendRingSize = 2048;

    // Every complete packet waiting is dispatched on one poll: a listing
    // of thousands of entries, one packet each, would otherwise take a
    // pause of the loop per entry.
    CBrowseSocket() { SetDispatchAllWaiting(true); }
    // Stops the session (when the derived destructor did not) and frees the
    // send ring.
    ~CBrowseSocket() override;

    // Once before the first Start: no session, and a 2048-byte send ring.
    // 0, or -1 when the ring cannot be allocated.
    int AttachOwner();

    // Stops any session (so at most one exists), remembers the peer (IPv4
    // address and port in network byte order, the first 20 bytes of its user
    // ID) and starts the session thread. 1, or 0 when the thread cannot be
    // created or when called on the session thread itself.
    int Start(std::uint32_t ip, std::uint16_t port, const char* userId);

    // Clears running, shuts the socket down (a blocked connect or poll
    // returns), joins the session thread, closes the socket. The hooks of
    // the ending session (OnClose, OnStop) have run when it returns. Safe
    // when no session runs. On the session thread it only asks it to end.
    void Stop();

    bool IsRunning() const { return m_running.load() != 0; }
    std::string PeerUserId() const;

protected:
    // Controlling thread, inside Start: the previous session has ended (its
    // hooks have all run) and the new one has not begun. Default nothing.
    virtual void OnSessionStarting();
    // Session thread. < 0 ends the session as idle. Default 0.
    virtual int CheckIdle();
    // Session thread: the poll loop ended; reason 1 idle, 0 any other end.
    // Not called after a failed connect. Default nothing.
    virtual void OnClose(int reason);
    // Session thread: the result of the connect (ok 1 or 0). Default nothing.
    virtual void OnConnect(int ok);
    // Session thread: first thing of every session.
    virtual void OnStart() = 0;
    // Session thread: last thing before the socket is closed.
    virtual void OnStop() = 0;

    // Ends the session from inside a hook (the loop stops after the hook).
    void EndSession() { m_running = 0; }

private:
    void ThreadMain();

    std::thread m_thread;
    std::atomic<int> m_running{0};
    mutable std::mutex m_peerLock; // guards m_peerIp, m_peerPort, m_peerUserId
    std::uint32_t m_peerIp = 0;
    std::uint16_t m_peerPort = 0;
    std::string m_peerUserId;
};

} // namespace velodar
