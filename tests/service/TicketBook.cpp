/*
 * Issues payment tickets and keeps them in a map keyed by number, all under one mutex. Find and
 * All hand back copies, and All lists tickets in ascending number order.
 */
#include "service/TicketBook.h"

namespace velodar::testservice {

Ticket TicketBook::Issue(const std::string& payer, const std::string& payee, uint32_t points) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Ticket ticket;
    ticket.number = m_next;
    ticket.value = m_nextValue;
    ticket.payer = payer;
    ticket.payee = payee;
    ticket.points = points;
    // Adds 1 to the high word and 0x11 to the low word: the first number, 0x0000000A00000001, is
    // followed by 0x0000000B00000012.
    m_next += 0x0000000100000011ULL;
    m_nextValue += 0x101;
    m_tickets[ticket.number] = ticket;
    return ticket;
}

std::optional<Ticket> TicketBook::Find(uint64_t number) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tickets.find(number);
    if (it == m_tickets.end())
        return std::nullopt;
    return it->second;
}

bool TicketBook::MarkPaid(uint64_t number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tickets.find(number);
    // A second MarkPaid on the same number returns false, so each ticket settles at most once.
    if (it == m_tickets.end() || it->second.paid)
        return false;
    it->second.paid = true;
    return true;
}

void TicketBook::CountCheck(uint64_t number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tickets.find(number);
    // Unknown numbers are ignored without any error.
    if (it != m_tickets.end())
        ++it->second.checks;
}

std::vector<Ticket> TicketBook::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Ticket> all;
    for (const auto& [n, t] : m_tickets)
        all.push_back(t);
    return all;
}

} // namespace velodar::testservice
