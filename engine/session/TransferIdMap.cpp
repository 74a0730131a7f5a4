/*
 * Holds the two ticket-to-waiter maps (point checks and payments); none of these functions locks,
 * so callers hold the map's Lock() around each call.
 */
#include "engine/session/TransferIdMap.h"

namespace velodar {

CTransferIdMap g_PointInfoWaits;
CTransferIdMap g_PaymentWaits;

int CTransferIdMap::AddIfAbsent(std::uint32_t ticketLow, std::uint32_t ticketHigh, IPaymentWaiter* waiter) {
    if (!waiter)
        return 0;
    // emplace keeps an existing entry and reports false, giving 0; Ticket(5, 1) keys 4294967301.
    return m_waits.emplace(Ticket(ticketLow, ticketHigh), waiter).second ? 1 : 0;
}

IPaymentWaiter* CTransferIdMap::Lookup(std::uint32_t ticketLow, std::uint32_t ticketHigh) const {
    auto it = m_waits.find(Ticket(ticketLow, ticketHigh));
    return it == m_waits.end() ? nullptr : it->second;
}

void CTransferIdMap::Remove(std::uint32_t ticketLow, std::uint32_t ticketHigh) {
    m_waits.erase(Ticket(ticketLow, ticketHigh));
    if (m_waits.empty())
        RemoveAll();
}

void CTransferIdMap::RemoveAll() {
    // Swapping with a new map frees the buckets, which erase alone keeps.
    std::unordered_map<std::uint64_t, IPaymentWaiter*>().swap(m_waits);
}

} // namespace velodar
