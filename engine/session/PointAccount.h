#pragma once
// The local copy of the user's point balance and the price of a download.
// Large files cost points: a file larger than 10 MiB costs 8 points for
// every whole MiB of the bytes moved in one transfer; a smaller file is free
// whatever was moved. The file size decides whether a transfer is paid, the
// bytes moved (size minus the resume offset) decide how much.
//
// Threads: writers (list session, cash session, serving sessions, transfer
// workers) are serialised by the account's lock; the window thread reads the
// balance without it (it is atomic).

#include <atomic>
#include <cstdint>
#include <mutex>

namespace velodar {

class CPointAccount {
public:
    // Files up to this size are free.
    static constexpr std::int64_t kFreeSizeLimit = 10485760;
    static constexpr std::int64_t kBytesPerUnit = 1048576;
    static constexpr std::uint32_t kPointsPerUnit = 8;

    // The cost rule alone: 0 for a file of at most kFreeSizeLimit bytes or
    // for no (or negative) bytes moved.
    static std::uint32_t CostOf(std::int64_t fileSize, std::int64_t bytes);

    void SetBalance(std::int64_t balance);
    std::int64_t Balance() const { return m_balance.load(); }

    // *out receives the cost of the transfer.
    void GetCost(std::uint32_t* out, std::int64_t fileSize, std::int64_t bytes);
    // The same cost, also taken off the balance; *out receives it.
    void Charge(std::uint32_t* out, std::int64_t fileSize, std::int64_t bytes);

private:
    std::mutex m_lock; // serialises the writers of m_balance
    std::atomic<std::int64_t> m_balance{0};
};

extern CPointAccount g_PointAccount;

} // namespace velodar
