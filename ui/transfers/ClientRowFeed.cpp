#include "ui/transfers/ClientRowFeed.h"

namespace velodar {

CClientRowsUpdate CClientRowSource::Build(const CClientRowsRequest& request) {
    std::lock_guard lock(m_lock);
    if (request.tick && !request.peer.empty()) {
        CTransferSession::CItemView active;
        g_TransferManager.RefreshActiveItem(request.peer, &active);
    }
    return m_builder.Build(g_TransferManager.Snapshot(), request);
}

std::optional<CClientRowsUpdate> CClientRowSource::TryBuild(const CClientRowsRequest& request) {
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    if (request.tick && !request.peer.empty()) {
        CTransferSession::CItemView active;
        g_TransferManager.TryRefreshActiveItem(request.peer, &active);
    }
    const auto copy = g_TransferManager.TrySnapshot();
    if (!copy)
        return std::nullopt;
    return m_builder.Build(*copy, request);
}

CClientRowFeed::CClientRowFeed(CClientRowSource& source, Deliver deliver)
    : m_source(source), m_deliver(std::move(deliver)), m_thread([this] { Run(); }) {}

CClientRowFeed::~CClientRowFeed() {
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CClientRowFeed::Request(const CClientRowsRequest& request) {
    {
        std::lock_guard lock(m_lock);
        const bool tick = request.tick || (m_waiting && m_waiting->tick);
        m_waiting = request;
        m_waiting->tick = tick;
    }
    m_wake.notify_one();
}

void CClientRowFeed::Run() {
    for (;;) {
        CClientRowsRequest request;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_quit || m_waiting.has_value(); });
            if (m_quit)
                return;
            request = std::move(*m_waiting);
            m_waiting.reset();
        }
        m_deliver(m_source.Build(request));
    }
}

} // namespace velodar
