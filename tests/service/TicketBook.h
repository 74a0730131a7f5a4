#pragma once
// Payment tickets: the authentication server issues one per granted request
// (a downloader, the file server's owner and the cost); the cash server
// checks and settles them. Thread-safe (one mutex inside).
//
// Ticket numbers differ in both 32-bit words from one ticket to the next,
// so a client that swaps or drops a word sends a number nobody issued.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velodar::testservice {

struct Ticket {
    uint64_t number = 0;
    uint32_t value = 0;   // handed to the downloader, sent back by the server's owner
    std::string payer;    // the downloading user
    std::string payee;    // the owner of the file server downloaded from
    uint32_t points = 0;  // the cost the downloader asked the ticket for
    int checks = 0;       // point checks answered with success
    bool paid = false;
};

class TicketBook {
public:
    Ticket Issue(const std::string& payer, const std::string& payee, uint32_t points);
    std::optional<Ticket> Find(uint64_t number) const;
    // Marks the ticket paid; false when unknown or already paid.
    bool MarkPaid(uint64_t number);
    void CountCheck(uint64_t number);
    std::vector<Ticket> All() const;

private:
    mutable std::mutex m_mutex; // protects everything below
    std::map<uint64_t, Ticket> m_tickets;
    uint64_t m_next = 0x0000000A00000001ULL;
    uint32_t m_nextValue = 0x00C0FFEE;
};

} // namespace velodar::testservice
