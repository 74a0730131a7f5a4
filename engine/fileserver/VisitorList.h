#pragma once
// The users whose browse sessions are open on the own file server, in order
// of arrival, at most one entry per user ID (compared byte by byte). The
// server-operation page shows them and can disconnect one.
//
// Any thread. The list's lock is taken by session threads (Add), the accept
// thread (RemoveAndStop) and the user-interface threads (Kick, UserIds); it
// comes after the file server's pool lock and before a session's lock, and
// no wait for a session's thread happens under it except in RemoveAndStop.
// Every change is reported with IEventSink::OnVisitorListChanged once the
// outermost hold of the lock is released (a stop that comes back into the
// list on the same thread reports with the outer call).

#include "engine/fileserver/IPeerSessionControl.h"

#include <mutex>
#include <string>
#include <vector>

namespace velodar {

class CVisitorList {
public:
    CVisitorList() = default;
    CVisitorList(const CVisitorList&) = delete;
    CVisitorList& operator=(const CVisitorList&) = delete;

    bool Contains(const std::string& userId) const;

    // False (and no report) when the ID is listed already: the list keeps
    // the first session of a user, and remembers the refused one as a
    // second session of that entry. releaseLock is the lock under which the
    // session is released and handed to the next connection (the file
    // server's pool lock); it must outlive the entry. Null: the caller keeps
    // the session valid while it is listed.
    bool Add(const std::string& userId, IPeerSessionControl* session,
             std::recursive_mutex* releaseLock = nullptr);

    // Called when a browse session is released: when the user's entry
    // records that session, or took it as a second session, the listed
    // session is stopped and the entry removed (so two browse connections
    // of one user end together, whichever ends first). A session of the
    // user from before the entry (an entry that ended and a new one of the
    // same user) leaves the new entry alone: a late release must not cut a
    // session it never stood beside. Reports even when nothing matched.
    // Blocks while the stopped session's thread ends.
    void RemoveAndStop(const std::string& userId, const IPeerSessionControl* session);

    // Stops the listed session of that user; the entry stays until that
    // session is released, and the kick is reported once the stop is done.
    // Blocks while the session's thread ends, holding only the session's
    // release lock (so the session cannot be released and reused meanwhile),
    // never the list's: other threads read the list during the wait. The
    // caller holds none of the file server's locks.
    void Kick(const std::string& userId);

    // The listed IDs in order of arrival.
    std::vector<std::string> UserIds() const;

private:
    struct CVisitor {
        IPeerSessionControl* session;
        std::string userId;
        std::recursive_mutex* releaseLock;
        // The user's browse sessions that came while this one was listed.
        std::vector<const IPeerSessionControl*> seconds;
    };

    // Caller holds the lock. The entry of that user, or null.
    const CVisitor* Find(const std::string& userId) const;
    CVisitor* Find(const std::string& userId);

    // Holds the lock; the last one out sends the pending report.
    class CHold {
    public:
        explicit CHold(const CVisitorList& list);
        ~CHold();
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;

    private:
        const CVisitorList& m_list;
    };

    // Re-entrant: a stopped session's own release path may come back here
    // on the same thread.
    mutable std::recursive_mutex m_lock; // guards everything below
    mutable int m_depth = 0;
    mutable bool m_reportPending = false;
    std::vector<CVisitor> m_visitors;
};

extern CVisitorList g_VisitorList;

} // namespace velodar
