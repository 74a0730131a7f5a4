#include "engine/fileserver/VisitorList.h"

#include "engine/core/EventSink.h"

#include <algorithm>
#include <utility>

namespace velodar {

CVisitorList g_VisitorList;

CVisitorList::CHold::CHold(const CVisitorList& list) : m_list(list) {
    m_list.m_lock.lock();
    ++m_list.m_depth;
}

CVisitorList::CHold::~CHold() {
    bool report = false;
    if (--m_list.m_depth == 0) {
        report = m_list.m_reportPending;
        m_list.m_reportPending = false;
    }
    m_list.m_lock.unlock();
    if (report)
        EventSink().OnVisitorListChanged();
}

const CVisitorList::CVisitor* CVisitorList::Find(const std::string& userId) const {
    const auto it = std::find_if(m_visitors.begin(), m_visitors.end(),
                                 [&](const CVisitor& v) { return v.userId == userId; });
    return it == m_visitors.end() ? nullptr : &*it;
}

CVisitorList::CVisitor* CVisitorList::Find(const std::string& userId) {
    return const_cast<CVisitor*>(std::as_const(*this).Find(userId));
}

bool CVisitorList::Contains(const std::string& userId) const {
    CHold hold(*this);
    return Find(userId) != nullptr;
}

bool CVisitorList::Add(const std::string& userId, IPeerSessionControl* session, std::recursive_mutex* releaseLock) {
    CHold hold(*this);
    if (CVisitor* listed = Find(userId)) {
        listed->seconds.push_back(session);
        return false;
    }
    m_visitors.push_back(CVisitor{session, userId, releaseLock, {}});
    m_reportPending = true;
    return true;
}

void CVisitorList::RemoveAndStop(const std::string& userId, const IPeerSessionControl* session) {
    CHold hold(*this);
    // Take the entries out before stopping: a stop that comes back into the
    // list then finds them gone instead of a vector changing under the loop.
    auto keep = std::stable_partition(m_visitors.begin(), m_visitors.end(), [&](const CVisitor& v) {
        return v.userId != userId ||
               (v.session != session && std::find(v.seconds.begin(), v.seconds.end(), session) == v.seconds.end());
    });
    std::vector<CVisitor> gone(keep, m_visitors.end());
    m_visitors.erase(keep, m_visitors.end());
    for (const CVisitor& v : gone)
        if (v.session)
            v.session->StopSession();
    m_reportPending = true;
}

void CVisitorList::Kick(const std::string& userId) {
    // The release lock comes before the list's lock, so it is learnt first
    // and the entry looked up again once it is held: the session may have
    // been released in between, and then it is not stopped (it may serve
    // someone else by now).
    std::recursive_mutex* releaseLock = nullptr;
    {
        CHold hold(*this);
        if (const CVisitor* v = Find(userId))
            releaseLock = v->releaseLock;
    }
    {
        std::unique_lock<std::recursive_mutex> pinned;
        if (releaseLock != nullptr)
            pinned = std::unique_lock<std::recursive_mutex>(*releaseLock);
        IPeerSessionControl* session = nullptr;
        {
            CHold hold(*this);
            const CVisitor* v = Find(userId);
            if (v != nullptr && v->releaseLock == releaseLock)
                session = v->session;
        }
        if (session != nullptr)
            session->StopSession();
    }
    CHold hold(*this);
    m_reportPending = true;
}

std::vector<std::string> CVisitorList::UserIds() const {
    CHold hold(*this);
    std::vector<std::string> ids;
    ids.reserve(m_visitors.size());
    for (const CVisitor& v : m_visitors)
        ids.push_back(v.userId);
    return ids;
}

} // namespace velodar
