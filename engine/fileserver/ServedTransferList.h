#pragma once
// Every file the own file server sends or receives, in order of creation.
// Entries are owned by the list and freed only when removed; a resumed
// transfer takes over its old entry instead of adding one.
//
// Locking: the caller holds the list's lock (CServedTransferList::CLock)
// around every operation except NotifyOwner. The lock is taken by session
// threads (progress), the accept thread (detach) and the user-interface
// thread (page refresh and commands), each time for a short list operation
// only (and, on a completed download, the completed-transfer log insert).
// It comes after the pool lock and a session's lock, and before the
// reap-queue lock.
//
// Changes are reported with IEventSink::OnTransfersChanged, never while the
// lock is held: a report asked for under the lock goes out when the
// outermost holder releases it.
//
// A node without the server-operation page must not grow the list without
// bound: AddOrUpdate prunes the finished, released entries as that page does
// once the list holds kPruneRows entries.

#include "engine/fileserver/ServedTransfer.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velodar {

// A copy of an entry for a window, with the speed sample taken at the copy,
// so the page never reads a live entry. For an active entry the copy is the
// sample: its lastSampleTime is the time of the copy.
struct CServedTransferCopy {
    CServedTransfer entry;            // session: only an identity, never to be called
    std::int64_t elapsedSeconds = 0;  // lastSampleTime - startTime: the run measured
    double speedKBps = 0;             // bytes this session / 1024 / elapsed; 0 before a second has passed
    // Seconds until the missing bytes have come at that speed; -1 while the
    // speed is 0 (no meaningful value then).
    std::int64_t remainingSeconds = -1;
};

// The copy of an entry as measured at its lastSampleTime.
CServedTransferCopy MeasureServedTransfer(const CServedTransfer& entry);

class CServedTransferList {
public:
    // RAII holder of the list's lock (re-entrant on one thread).
    class CLock {
    public:
        explicit CLock(CServedTransferList& list) : m_list(list) { m_list.Lock(); }
        ~CLock() { m_list.Unlock(); }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

    private:
        CServedTransferList& m_list;
    };

    using Clock = std::function<std::time_t()>;

    CServedTransferList() = default;
    CServedTransferList(const CServedTransferList&) = delete;
    CServedTransferList& operator=(const CServedTransferList&) = delete;

    void Lock();
    void Unlock();

    // Caller holds the lock. Every entry with the same size, direction, peer
    // ID and name is restarted (start and sample time now, bytes before as
    // given, nothing moved this session, active, this session); when none
    // matched a new entry is appended. Reports the change. Returns the last
    // restarted entry or the new one; the pointer stays valid while the
    // entry is attached to a session.
    CServedTransfer* AddOrUpdate(const std::string& peerId, const std::string& name, std::uint32_t direction,
                                 std::int64_t size, std::int64_t bytesBefore, IPeerSessionControl* session);

    // Reports a change; with or without the lock.
    void NotifyOwner();

    // Caller holds the lock. The first entry of that size, direction, peer ID
    // and name; amount (the bytes moved so far) is not compared.
    CServedTransfer* Find(const std::string& peerId, const std::string& name, std::int64_t size,
                          std::int64_t amount, std::uint32_t direction);

    // Caller holds the lock. Every entry of that session loses it.
    void DetachSession(const IPeerSessionControl* session);

    // Caller holds the lock. Removes and frees the entry when it is listed
    // and detached; false (and the entry stays) otherwise.
    bool RemoveEntry(const CServedTransfer* entry);

    // Caller holds the lock. Removes and frees every detached entry whose
    // state has a bit in mask; returns how many went.
    std::size_t RemoveFinished(std::uint8_t mask);

    // Caller holds the lock. The page's automatic clean-up: with kPruneRows
    // entries or more, RemoveFinished(4 | 8 | 16); reports when anything
    // went. Returns how many went.
    std::size_t PruneFinished();

    // Caller holds the lock. Entries in list order.
    std::size_t Count() const { return m_entries.size(); }
    CServedTransfer* At(std::size_t i) { return m_entries[i].get(); }
    // Copies for a window to show after the lock is gone, in list order.
    // Takes the lock itself. Every active entry is sampled now (its sample
    // time set to the time of the copy); any other keeps its last sample.
    std::vector<CServedTransferCopy> Snapshot();

    // Tests give their own clock; nullptr restores time().
    void SetClock(Clock clock);

    static constexpr std::size_t kPruneRows = 40;

private:
    std::time_t Now() const;

    std::recursive_mutex m_mutex; // guards everything below
    int m_depth = 0;              // how often the holding thread took the lock
    bool m_reportPending = false; // a change to report when the lock goes
    std::vector<std::unique_ptr<CServedTransfer>> m_entries;
    Clock m_clock;
};

extern CServedTransferList g_ServedTransferList;

} // namespace velodar
