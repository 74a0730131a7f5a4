/*
 * Builds rows under the source's lock from a copy of the transfer queues; on a tick with a peer,
 * that peer's active item is refreshed first. The waiting and the non-waiting path share
 * BuildLocked. The feed drives Build from a newest-request worker and hands each result to the
 * delivery function.
 */
#include "ui/transfers/ClientRowFeed.h"

namespace velodar {

CClientRowsUpdate CClientRowSource::Build(const CClientRowsRequest& request) {
    std::lock_guard lock(m_lock);
    if (request.tick && !request.peer.empty()) {
        CTransferSession::CItemView active;
        g_TransferManager.RefreshActiveItem(request.peer, &active);
    }
    std::uint64_t mark = 0;
    const auto copy = g_TransferManager.Snapshot(&mark);
    return BuildLocked(copy, mark, request);
}

CClientRowsUpdate CClientRowSource::BuildLocked(const std::vector<CTransferManager::CQueueView>& copy,
                                                std::uint64_t restoreMark, const CClientRowsRequest& request) {
    // A mark that differs from the last build's tells the builder that restore batches arrived in
    // between, so a queue that grew then is not selected as newly brought.
    const bool restored = restoreMark != m_restoreMark;
    m_restoreMark = restoreMark;
    return m_builder.Build(copy, request, restored);
}

std::optional<CClientRowsUpdate> CClientRowSource::TryBuild(const CClientRowsRequest& request) {
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    if (request.tick && !request.peer.empty()) {
        CTransferSession::CItemView active;
        g_TransferManager.TryRefreshActiveItem(request.peer, &active);
    }
    std::uint64_t mark = 0;
    const auto copy = g_TransferManager.TrySnapshot(&mark);
    if (!copy)
        return std::nullopt;
    return BuildLocked(*copy, mark, request);
}

CClientRowFeed::CClientRowFeed(CClientRowSource& source, Deliver deliver)
    : m_source(source), m_deliver(std::move(deliver)),
      m_worker([this](const CClientRowsRequest& request) { m_deliver(m_source.Build(request)); },
               [](CClientRowsRequest& newer, const CClientRowsRequest& waiting) {
                   // A merged request keeps the newer peer and choice but keeps a tick if either
                   // asked for one, so a pending refresh is not lost.
                   newer.tick = newer.tick || waiting.tick;
               }) {}

void CClientRowFeed::Request(const CClientRowsRequest& request) { m_worker.Request(request); }

} // namespace velodar
