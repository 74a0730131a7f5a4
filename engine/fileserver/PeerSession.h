#pragma once
// One visitor's connection to the own file server: its thread receives one
// framed request at a time and answers it (hello, listings, status, folder
// summaries and listings, file information, downloads and uploads). The
// pool owns 200 of these for the whole run; a session is attached to an
// accepted socket, runs, stops, and is released for the next connection.
// Its thread is made for the first conversation and then waits for the
// next one, until the session is destroyed.
//
// Threads: the handlers run on the session's own thread. StopSession may be
// called from any other thread (the reaper, the visitor list, a stop of the
// whole server) and returns once the conversation has ended; the cash
// session's thread calls the IPaymentWaiter answers. Attach, StartThread and
// Shutdown come from the pool's owner only (the accept thread, or the stop
// after it ended).

#include "engine/fileserver/IPeerSessionControl.h"
#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerMessages.h"
#include "engine/session/IPaymentWaiter.h"
#include "platform/sync/Event.h"

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace velodar {

class CPeerSessionPool;
struct CServedTransfer;

class CPeerSession : public CPacketSocket, public IPeerSessionControl, public IPaymentWaiter {
public:
    CPeerSession() = default;
    ~CPeerSession() override;
    CPeerSession(const CPeerSession&) = delete;
    CPeerSession& operator=(const CPeerSession&) = delete;

    // Takes the accepted socket; type 0, not running, no hello.
    int Attach(CPeerSessionPool* pool, SOCKET s, const sockaddr_in& address);
    // Starts the conversation on the session's thread (made the first
    // time). 0, or -1 when one runs already or the thread cannot be made.
    int StartThread();
    // Shuts the socket down (a blocked receive, send or cash wait returns at
    // once) and waits for the conversation to end. Safe to call more than
    // once and from several threads, never from the session's own thread.
    void StopSession() override;
    // Ends the transfer running now, without waiting: the stream stops at
    // the next piece, while the payment for what was sent still gets its
    // bounded wait for the cash server's answer. A later StopSession ends
    // that wait too.
    void StopTransfer();
    // StopSession, then closes the socket. The thread waits for the next
    // conversation; EndThread or the destructor ends it.
    void Shutdown();
    // Ends the waiting thread of a session whose conversation is over (the
    // server stops); the next StartThread makes a new one. Never from the
    // session's own thread, nor beside StartThread.
    void EndThread();

    bool IsRunning() const { return m_running.load(); }
    bool HelloAccepted() const { return m_helloAccepted.load(); }
    // Forgets the accepted hello, so the counts it raised are lowered once.
    bool TakeHelloAccepted() { return m_helloAccepted.exchange(false); }
    int Type() const { return m_type.load(); }
    std::string PeerId() const;
    const sockaddr_in& Address() const { return m_address; }

    // The pool's in-use flag (guarded by the pool lock).
    bool m_inUse = false;

    // IPaymentWaiter: called by the cash session's thread under a wait map's
    // lock; they only store the answer and wake the session.
    void OnPointCheckAnswer(std::int8_t status) override;
    void OnPaymentAnswer(std::int8_t status, std::uint32_t pointsReceived, std::int64_t newBalance) override;

private:
    void ThreadMain();
    void Run();
    int Dispatch();
    // The payload of the packet just received.
    std::span<const std::uint8_t> Payload() const { return {RecvPayload(), RecvLength()}; }
    int Send(const CPeerMessage& message);
    int Send(const std::optional<CPeerMessage>& message);

    // Requests before the hello, and their handlers.
    int OnHello();
    int OnBye();
    int OnListDirectory();
    int OnServerStatus();
    int OnFolderSummary();
    int OnFolderListing();
    int OnFileInfo();
    int OnDownload();
    int OnUploadRequest();
    int OnUploadData();

    int ListRoot();
    int ListFolder(const std::string& path, const std::string& folder, const std::vector<std::string>& parts,
                   bool bare);
    // The folder listing of virtualPath below dirFd, into the client's local
    // folder; -1 when a send failed or the session is stopped (the walk
    // stops).
    int SendFolderFiles(int dirFd, const std::string& local, const std::string& virtualPath);

    // 0 the ticket is good or the cash server did not answer; -1 refused.
    int CheckTicket(std::uint32_t points);
    int RequestPayment(std::uint32_t points);
    // Waits for the cash answer, bounded: 1 answered, 0 time-out, -1 the
    // session is being stopped. The point check gives up at a stop of the
    // transfer; the payment for bytes already sent waits on through it, and
    // only a stop of the whole session cuts it short.
    enum class EWaitEnd { AtTransferStop, AtSessionStop };
    int WaitForAnswer(EWaitEnd end);
    void CollectPayment(std::uint32_t cost);
    void FinishDownload(CServedTransfer* entry, std::int64_t size, std::int64_t position, bool complete);

    CPeerSessionPool* m_pool = nullptr;
    sockaddr_in m_address{};

    mutable std::mutex m_lock; // guards m_peerId, the thread start and the stop
    std::string m_peerId;
    std::thread m_thread;
    std::condition_variable m_done;  // with m_lock: a conversation ended
    std::condition_variable m_work;  // with m_lock: a conversation starts, or m_exit
    bool m_exit = false;             // guarded by m_lock: the destructor ends the thread
    std::uint64_t m_generation = 0;  // guarded by m_lock; one more per ended conversation
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_sessionStopRequested{false}; // StopSession, not only StopTransfer
    std::atomic<bool> m_helloAccepted{false};
    bool m_helloSeen = false; // session thread only
    std::atomic<int> m_type{0};

    // The download's payment ticket (session thread only).
    std::uint32_t m_ticketLow = 0;
    std::uint32_t m_ticketHigh = 0;
    std::uint32_t m_ticketValue = 0;
    // The cash session's answers.
    CEvent m_answer{false, false};
    std::atomic<bool> m_answered{false};
    std::atomic<int> m_pointStatus{0};
    std::atomic<int> m_payStatus{0};
    std::atomic<std::uint32_t> m_pointsReceived{0};
    std::atomic<std::int64_t> m_newBalance{0};
};

} // namespace velodar
