/*
 * Lends out a fixed set of sessions, made once at construction, to accepted connections. Acquire
 * marks a free one in use and lists it, TryCount raises the per-type counts when its hello is
 * accepted, and Release lowers those counts once, shuts the session down and returns it. The
 * in-use flags and list are guarded by the pool lock; the counters are atomics. WakeReaper raises
 * the wake that the reaper takes.
 */
#include "engine/fileserver/PeerSessionPool.h"

#include "engine/core/Globals.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/peer/PeerProtocol.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace velodar {

namespace {

// One atomic step: counted only while below the limit.
bool IncrementBelow(std::atomic<int>& counter, int limit) {
    // On failure compare_exchange_weak reloads value, so the loop retries with the current count:
    // with limit 3, value 2 becomes 3 and counts, but if another thread reached 3 first the loop
    // ends false.
    int value = counter.load();
    while (value < limit) {
        if (counter.compare_exchange_weak(value, value + 1))
            return true;
    }
    return false;
}

} // namespace

CPeerSessionPool::CPeerSessionPool() {
    m_sessions.reserve(kSessions);
    for (std::size_t i = 0; i < kSessions; ++i)
        m_sessions.push_back(std::make_unique<CPeerSession>());
}

// Every listed session is stopped and released under the lock before any session is destroyed.
CPeerSessionPool::~CPeerSessionPool() {
    {
        std::lock_guard lock(m_poolLock);
        ReleaseAll();
    }
    // The sessions go with their threads; none of them wakes the reaper after this.
    m_sessions.clear();
}

void CPeerSessionPool::WakeReaper() { m_reapWake.Raise(); }

void CPeerSessionPool::TakeReapWake() { m_reapWake.Take(); }

void CPeerSessionPool::ResetPool() {
    std::lock_guard lock(m_poolLock);
    m_uploadLimit = 0;
    m_downloadLimit = 0;
    m_uploads = 0;
    m_downloads = 0;
    m_total = 0;
    // Limits and counts are zeroed above; each session still in use is shut down here before its
    // flag is dropped.
    for (auto& session : m_sessions) {
        if (!session->m_inUse)
            continue;
        // A session still in use here would be lost for good; stop it first.
        session->Shutdown();
        session->m_inUse = false;
    }
    m_inUse.clear();
}

void CPeerSessionPool::SetLimits(int maxUploadSessions, int maxDownloadSessions) {
    std::lock_guard lock(m_poolLock);
    m_uploadLimit = std::max(0, maxUploadSessions);
    m_downloadLimit = std::max(0, maxDownloadSessions);
    m_uploads = 0;
    m_downloads = 0;
    m_total = 0;
    m_inUse.clear();
}

// Takes no lock and leaves the counts alone: a lower limit only refuses later hellos and ends no
// counted session.
void CPeerSessionPool::SetUserLimits(int maxUploadSessions, int maxDownloadSessions) {
    m_uploadLimit = std::max(0, maxUploadSessions);
    m_downloadLimit = std::max(0, maxDownloadSessions);
}

CPeerSession* CPeerSessionPool::Acquire() {
    // m_total counts accepted hellos, so a full set of them refuses the connection before any slot
    // is searched.
    if (static_cast<std::size_t>(m_total.load()) + 1 > kSessions)
        return nullptr;
    for (auto& session : m_sessions) {
        if (session->m_inUse)
            continue;
        session->m_inUse = true;
        m_inUse.push_back(session.get());
        return session.get();
    }
    return nullptr;
}

void CPeerSessionPool::Release(CPeerSession* session) {
    // The exchange makes the counts fall only once, even when the same session is released again.
    if (session->TakeHelloAccepted()) {
        switch (session->Type()) {
        case PEER_SESSION_BROWSE:
            DecrementFloor(g_nVisitors);
            g_VisitorList.RemoveAndStop(session->PeerId(), session);
            break;
        case PEER_SESSION_DOWNLOAD:
            DecrementFloor(m_downloads);
            DecrementFloor(g_nTransfersOut);
            break;
        case PEER_SESSION_UPLOAD:
            DecrementFloor(m_uploads);
            DecrementFloor(g_nTransfersIn);
            break;
        default:
            break;
        }
        DecrementFloor(m_total);
    }
    session->Shutdown();
    session->m_inUse = false;
    m_inUse.remove(session);
}

bool CPeerSessionPool::TryCount(int type) {
    switch (type) {
    // Browse sessions have no limit; they are always counted.
    case PEER_SESSION_BROWSE:
        ++g_nVisitors;
        break;
    case PEER_SESSION_DOWNLOAD:
        if (!IncrementBelow(m_downloads, m_downloadLimit.load()))
            return false;
        ++g_nTransfersOut;
        break;
    case PEER_SESSION_UPLOAD:
        if (!IncrementBelow(m_uploads, m_uploadLimit.load()))
            return false;
        ++g_nTransfersIn;
        break;
    default:
        return false;
    }
    ++m_total;
    return true;
}

CPeerSession* CPeerSessionPool::FirstFinished() {
    for (CPeerSession* session : m_inUse) {
        if (!session->IsRunning())
            return session;
    }
    return nullptr;
}

void CPeerSessionPool::StopAllListed() {
    // Every socket is interrupted first, so each conversation ends at once and the waits below
    // overlap instead of running one after another.
    for (CPeerSession* session : m_inUse)
        session->Interrupt();
    for (CPeerSession* session : m_inUse)
        session->StopSession();
}

void CPeerSessionPool::ReleaseAll() {
    StopAllListed();
    while (!m_inUse.empty())
        Release(m_inUse.front());
}

void CPeerSessionPool::EndSessionThreads() {
    // Sessions in use keep their threads.
    for (auto& session : m_sessions)
        if (!session->m_inUse)
            session->EndThread();
}

} // namespace velodar
