/*
 * Keeps the file server's transfer entries as owned pointers behind a recursive mutex, with a
 * depth counter so that a change report asked for under nested holds is sent once, after the
 * outermost Unlock has released the mutex. AddOrUpdate restarts matching entries or appends a new
 * one, and Find and DetachSession look entries up by identity or by session. RemoveEntry,
 * RemoveFinished and PruneFinished free only detached entries. Snapshot stamps active entries with
 * the current time and returns measured copies. Now reads the injected clock when one is set,
 * otherwise time().
 */
#include "engine/fileserver/ServedTransferList.h"

#include "engine/core/EventSink.h"

#include <algorithm>

namespace velodar {

CServedTransferList g_ServedTransferList;

namespace {

// Size and direction are compared before the strings, so most mismatches end without a string
// comparison.
bool SameTransfer(const CServedTransfer& e, const std::string& peerId, const std::string& name,
                  std::uint32_t direction, std::int64_t size) {
    return e.size == size && e.direction == direction && e.peerId == peerId && e.name == name;
}

} // namespace

CServedTransferCopy MeasureServedTransfer(const CServedTransfer& entry) {
    CServedTransferCopy copy;
    copy.entry = entry;
    copy.elapsedSeconds = static_cast<std::int64_t>(entry.lastSampleTime - entry.startTime);
    // Example: start 100, sample 110 and 20480 bytes this session give 10 seconds and 20480 / 1024
    // / 10 = 2 KB/s; with size 102400 and 40960 bytes before, 40960 bytes are missing, and 40960 /
    // 1024 / 2 = 20 seconds remain.
    if (copy.elapsedSeconds > 0 && entry.bytesThisSession > 0)
        copy.speedKBps = static_cast<double>(entry.bytesThisSession) / 1024.0 /
                         static_cast<double>(copy.elapsedSeconds);
    if (copy.speedKBps > 0) {
        // Clamped at 0, so an entry that has moved more than its size reports 0 seconds rather
        // than a negative time.
        const std::int64_t missing =
            std::max<std::int64_t>(0, entry.size - entry.bytesBefore - entry.bytesThisSession);
        copy.remainingSeconds = static_cast<std::int64_t>(static_cast<double>(missing) / 1024.0 / copy.speedKBps);
    }
    return copy;
}

void CServedTransferList::Lock() {
    m_mutex.lock();
    ++m_depth;
}

void CServedTransferList::Unlock() {
    bool report = false;
    // The flag is read and cleared only at depth 0, and the event goes out after the unlock, so a
    // handler that takes the lock again does not run under it.
    if (--m_depth == 0) {
        report = m_reportPending;
        m_reportPending = false;
    }
    m_mutex.unlock();
    if (report)
        EventSink().OnTransfersChanged();
}

void CServedTransferList::NotifyOwner() {
    Lock();
    m_reportPending = true;
    Unlock();
}

std::time_t CServedTransferList::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

void CServedTransferList::SetClock(Clock clock) {
    CLock lock(*this);
    m_clock = std::move(clock);
}

CServedTransfer* CServedTransferList::AddOrUpdate(const std::string& peerId, const std::string& name,
                                                  std::uint32_t direction, std::int64_t size,
                                                  std::int64_t bytesBefore, IPeerSessionControl* session) {
    CLock lock(*this);
    const std::time_t now = Now();
    CServedTransfer* last = nullptr;
    // The loop does not stop at the first match: every duplicate is restarted, and last ends on
    // the final one.
    for (auto& e : m_entries) {
        if (!SameTransfer(*e, peerId, name, direction, size))
            continue;
        e->startTime = now;
        e->lastSampleTime = now;
        e->bytesBefore = bytesBefore;
        e->bytesThisSession = 0;
        e->state = TRANSFER_ACTIVE;
        e->session = session;
        last = e.get();
    }
    if (!last) {
        // Pruning runs before the new entry is pushed, so the entry made here is never among those
        // removed and the returned pointer stays valid.
        PruneFinished();
        auto entry = std::make_unique<CServedTransfer>();
        entry->direction = direction;
        entry->state = TRANSFER_ACTIVE;
        entry->peerId = peerId;
        entry->name = name;
        entry->bytesBefore = bytesBefore;
        entry->size = size;
        entry->startTime = now;
        entry->lastSampleTime = now;
        entry->session = session;
        last = entry.get();
        m_entries.push_back(std::move(entry));
    }
    m_reportPending = true;
    return last;
}

CServedTransfer* CServedTransferList::Find(const std::string& peerId, const std::string& name,
                                           std::int64_t size, std::int64_t amount, std::uint32_t direction) {
    (void)amount;
    CLock lock(*this);
    for (auto& e : m_entries)
        if (SameTransfer(*e, peerId, name, direction, size))
            return e.get();
    return nullptr;
}

void CServedTransferList::DetachSession(const IPeerSessionControl* session) {
    CLock lock(*this);
    for (auto& e : m_entries)
        if (e->session == session)
            e->session = nullptr;
}

bool CServedTransferList::RemoveEntry(const CServedTransfer* entry) {
    CLock lock(*this);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const std::unique_ptr<CServedTransfer>& e) { return e.get() == entry; });
    if (it == m_entries.end() || (*it)->session)
        return false;
    m_entries.erase(it);
    return true;
}

std::size_t CServedTransferList::RemoveFinished(std::uint8_t mask) {
    CLock lock(*this);
    const std::size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const std::unique_ptr<CServedTransfer>& e) {
        return !e->session && (e->state & mask) != 0;
    });
    return before - m_entries.size();
}

std::size_t CServedTransferList::PruneFinished() {
    CLock lock(*this);
    // Below kPruneRows entries nothing is removed, so a short list keeps its finished rows.
    if (m_entries.size() < kPruneRows)
        return 0;
    const std::size_t gone = RemoveFinished(kTransferFinishedMask);
    if (gone > 0)
        m_reportPending = true;
    return gone;
}

std::vector<CServedTransferCopy> CServedTransferList::Snapshot() {
    CLock lock(*this);
    const std::time_t now = Now();
    std::vector<CServedTransferCopy> copy;
    copy.reserve(m_entries.size());
    for (const auto& e : m_entries) {
        if (e->state == TRANSFER_ACTIVE)
            e->lastSampleTime = now;
        copy.push_back(MeasureServedTransfer(*e));
    }
    return copy;
}

} // namespace velodar
