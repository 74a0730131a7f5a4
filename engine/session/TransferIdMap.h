#pragma once
// The waits for the cash server's answers, keyed by the 64-bit payment
// ticket: a serving session enters itself before it sends a point check or
// a payment, the cash session looks the ticket up when the answer comes and
// hands the answer to the waiter, and the waiter removes its entry after its
// wait. An answer whose ticket nobody waits for any more is dropped.
//
// Threads: the operations do not lock. Every caller holds Lock() around each
// use, and around the waiter's callback too, so an entry cannot be removed
// (and its waiter gone) while an answer is being handed over. A map's lock
// is taken alone: no other lock is taken while it is held.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "engine/session/IPaymentWaiter.h"

namespace velodar {

class CTransferIdMap {
public:
    // The map's lock (re-entrant).
    std::recursive_mutex& Lock() { return m_lock; }

    // 1 when added; 0 when the ticket is waited for already (nothing changes)
    // or the waiter is null.
    int AddIfAbsent(std::uint32_t ticketLow, std::uint32_t ticketHigh, IPaymentWaiter* waiter);
    // The waiter of the ticket, or null.
    IPaymentWaiter* Lookup(std::uint32_t ticketLow, std::uint32_t ticketHigh) const;
    // Removes the entry if present; the storage is given back with the last one.
    void Remove(std::uint32_t ticketLow, std::uint32_t ticketHigh);
    // Empties the map (before every connect attempt).
    void RemoveAll();
    std::size_t Count() const { return m_waits.size(); }

    static std::uint64_t Ticket(std::uint32_t low, std::uint32_t high) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    }

private:
    std::recursive_mutex m_lock;
    std::unordered_map<std::uint64_t, IPaymentWaiter*> m_waits; // guarded by m_lock (held by the callers)
};

// Point checks (request 2001, answer 2003) and payments (2005, 2007).
extern CTransferIdMap g_PointInfoWaits;
extern CTransferIdMap g_PaymentWaits;

} // namespace velodar
