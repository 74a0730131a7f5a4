#pragma once
// The own file server's 200 sessions, made once and never moved, the limits
// of download and upload sessions and the counts of accepted ones.
//
// Threads: Acquire and Release come from the accept thread (or from the stop
// of the server once that thread has ended) under the pool lock; the
// session threads only count themselves in and read the counts (atomics).
// Lock order: pool lock, then the visitor-list lock, then a session's lock,
// then the served-transfer lock.

#include "engine/core/CounterFloor.h"
#include "engine/fileserver/PeerSession.h"
#include "platform/sync/WakeCounter.h"

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace velodar {

class CPeerSessionPool {
public:
    static constexpr std::size_t kSessions = 200;

    CPeerSessionPool();
    virtual ~CPeerSessionPool();
    CPeerSessionPool(const CPeerSessionPool&) = delete;
    CPeerSessionPool& operator=(const CPeerSessionPool&) = delete;

    // Limits, counts and the in-use flags back to zero.
    void ResetPool();
    // Stores the limits (negative: 0), zeroes the counts, empties the list.
    void SetLimits(int maxUploadSessions, int maxDownloadSessions);
    // Stores the limits only; sessions already counted stay.
    void SetUserLimits(int maxUploadSessions, int maxDownloadSessions);

    // The lowest free session, marked in use and listed; null when all are
    // taken. Caller holds PoolLock().
    CPeerSession* Acquire();
    // Lowers the counts the session's hello raised (once), takes a browse
    // visitor off the visitor list, shuts the session down and frees it.
    // Caller holds PoolLock().
    void Release(CPeerSession* session);

    // Session threads: counts an accepted hello of that type in one atomic
    // step with the limit check (browse sessions are not limited). False
    // when the limit is reached or the type is unknown.
    bool TryCount(int type);

    int DownloadSessions() const { return m_downloads.load(); }
    int DownloadLimit() const { return m_downloadLimit.load(); }
    int UploadSessions() const { return m_uploads.load(); }
    int UploadLimit() const { return m_uploadLimit.load(); }
    int AcceptedSessions() const { return m_total.load(); }
    // Caller holds PoolLock().
    std::size_t InUseCount() const { return m_inUse.size(); }

    std::recursive_mutex& PoolLock() { return m_poolLock; }

    // The reaper's wake: readable once something may be left to reap (a
    // session's conversation ended, a close was queued, a stop came), so
    // the reaper sleeps until then instead of looking at set times. -1 when
    // the system gave no descriptor; the reaper then looks on its own.
    int ReapWakeFd() const { return m_reapWake.Fd(); }
    // Any thread, never blocks.
    void WakeReaper();
    // The reaper, before it looks: empties the wake.
    void TakeReapWake();

protected:
    // Caller holds PoolLock(). The first listed session whose thread ended.
    CPeerSession* FirstFinished();
    // Caller holds PoolLock(). The oldest listed session, or null.
    CPeerSession* FirstListed() { return m_inUse.empty() ? nullptr : m_inUse.front(); }
    // Caller holds PoolLock(). Calls f with every listed session.
    template <class F>
    void ForEachListed(F&& f) {
        for (CPeerSession* session : m_inUse)
            f(session);
    }
    // Caller holds PoolLock(). Stops every listed session (all threads are
    // told first, then each is waited for).
    void StopAllListed();
    // Caller holds PoolLock(). Releases every listed session.
    void ReleaseAll();
    // Caller holds PoolLock(), and no session is listed: the threads that
    // wait for a next conversation end (the server stops; the next start
    // makes new ones).
    void EndSessionThreads();

private:
    std::vector<std::unique_ptr<CPeerSession>> m_sessions;
    std::atomic<int> m_uploadLimit{0};   // type 4: MAXDOWN + 1
    std::atomic<int> m_downloadLimit{0}; // type 2: MAXUP + 1
    std::atomic<int> m_uploads{0};
    std::atomic<int> m_downloads{0};
    std::atomic<int> m_total{0};
    std::recursive_mutex m_poolLock; // guards m_inUse and the sessions' in-use flags
    std::list<CPeerSession*> m_inUse;
    CWakeCounter m_reapWake;
};

} // namespace velodar
