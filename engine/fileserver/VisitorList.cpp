#include "engine/fileserver/VisitorList.h"

#include "engine/core/EventSink.h"

#include <algorithm>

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

bool CVisitorList::Contains(const std::string& userId) const {
    CHold hold(*this);
    return std::any_of(m_visitors.begin(), m_visitors.end(),
                       [&](const CVisitor& v) { return v.userId == userId; });
}

bool CVisitorList::Add(const std::string& userId, IPeerSessionControl* session) {
    CHold hold(*this);
    if (Contains(userId))
        return false;
    m_visitors.push_back(CVisitor{session, userId});
    m_reportPending = true;
    return true;
}

void CVisitorList::RemoveAndStop(const std::string& userId) {
    CHold hold(*this);
    // Take the entries out before stopping: a stop that comes back into the
    // list then finds them gone instead of a vector changing under the loop.
    auto keep = std::stable_partition(m_visitors.begin(), m_visitors.end(),
                                      [&](const CVisitor& v) { return v.userId != userId; });
    std::vector<CVisitor> gone(keep, m_visitors.end());
    m_visitors.erase(keep, m_visitors.end());
    for (const CVisitor& v : gone)
        if (v.session)
            v.session->StopSession();
    m_reportPending = true;
}

void CVisitorList::Kick(const std::string& userId) {
    CHold hold(*this);
    std::vector<IPeerSessionControl*> stop;
    for (const CVisitor& v : m_visitors)
        if (v.userId == userId && v.session)
            stop.push_back(v.session);
    for (IPeerSessionControl* s : stop)
        s->StopSession();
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
