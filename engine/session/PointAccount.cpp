#include "engine/session/PointAccount.h"

#include <limits>

namespace velodar {

CPointAccount g_PointAccount;

std::uint32_t CPointAccount::CostOf(std::int64_t fileSize, std::int64_t bytes) {
    if (fileSize <= kFreeSizeLimit || bytes <= 0)
        return 0;
    const std::uint64_t cost = static_cast<std::uint64_t>(bytes / kBytesPerUnit) * kPointsPerUnit;
    // Beyond any real file; a price must not wrap round to a small one.
    if (cost > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(cost);
}

void CPointAccount::SetBalance(std::int64_t balance) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_balance = balance;
}

void CPointAccount::GetCost(std::uint32_t* out, std::int64_t fileSize, std::int64_t bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (out)
        *out = CostOf(fileSize, bytes);
}

void CPointAccount::Charge(std::uint32_t* out, std::int64_t fileSize, std::int64_t bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::uint32_t cost = CostOf(fileSize, bytes);
    // A balance from the server may be anything: it stops at the lowest
    // value rather than wrapping round to a huge one.
    const std::int64_t balance = m_balance.load();
    const std::int64_t floor = std::numeric_limits<std::int64_t>::min();
    m_balance = balance < floor + static_cast<std::int64_t>(cost) ? floor : balance - static_cast<std::int64_t>(cost);
    if (out)
        *out = cost;
}

} // namespace velodar
