#pragma once
// The account values the list server's account record fills. Written by the
// list session's thread, read by any thread (the own file server passes the
// account value on to its visitors, the transfer code checks the age).

#include <atomic>
#include <cstdint>
#include <ctime>

namespace velodar {

// The account holder's age in years; adult content needs 19 or more.
extern std::atomic<std::uint32_t> g_nAccountAge;
// Passed on unchanged to visitors of the own file server in the hello answer.
extern std::atomic<std::uint32_t> g_nAccountValue;
// Warnings against the account.
extern std::atomic<std::uint32_t> g_nWarnings;
// Since when serving files is restricted; 0 when it is not.
extern std::atomic<std::time_t> g_tRestrictedSince;

} // namespace velodar
