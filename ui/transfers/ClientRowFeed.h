#pragma once
// Where the my-transfers page's rows come from. CClientRowSource is the
// rows' builder behind a lock, with the copy of the queues each build
// reads; CClientRowFeed is a thread of the page's own that builds on
// request, so a copy and the formatting of thousands of items never hold up
// the window, and hands each build to a delivery function (which posts it
// to the window).
//
// Threads: the source from any thread, one build at a time; the feed's
// Request from any thread, the delivery on the feed's thread.

#include "engine/util/NewestRequestWorker.h"
#include "ui/transfers/ClientRowsBuilder.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace velodar {

class CClientRowSource {
public:
    // Waits for the queues (a command may hold them for a while).
    CClientRowsUpdate Build(const CClientRowsRequest& request);
    // Never waits: nothing while another build runs or another thread
    // holds the queues.
    std::optional<CClientRowsUpdate> TryBuild(const CClientRowsRequest& request);

private:
    // m_lock held.
    CClientRowsUpdate BuildLocked(const std::vector<CTransferManager::CQueueView>& copy, std::uint64_t restoreMark,
                                  const CClientRowsRequest& request);

    std::mutex m_lock; // one build at a time; guards everything below
    CClientRowsBuilder m_builder;
    std::uint64_t m_restoreMark = 0; // the restore's batches in the last build's copy
};

class CClientRowFeed {
public:
    using Deliver = std::function<void(CClientRowsUpdate)>;

    // The thread starts with the first request; the feed's end lets the
    // running build end (its delivery included) and joins it.
    CClientRowFeed(CClientRowSource& source, Deliver deliver);
    CClientRowFeed(const CClientRowFeed&) = delete;
    CClientRowFeed& operator=(const CClientRowFeed&) = delete;

    // A build for that request. Requests made while one waits merge into
    // it: the later one's peer and choice, a tick when either asked for one.
    void Request(const CClientRowsRequest& request);

private:
    CClientRowSource& m_source;
    Deliver m_deliver;
    TNewestRequestWorker<CClientRowsRequest> m_worker; // last: it goes first
};

} // namespace velodar
