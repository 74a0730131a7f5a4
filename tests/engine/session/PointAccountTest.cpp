// The price of a download and the local balance.

#include "engine/session/PointAccount.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace velodar;

namespace {

// One row of the table: the whole size of the file, the bytes actually fetched, and the price
// expected.
struct CostCase {
    const char* name;
    std::int64_t fileSize;
    std::int64_t bytes;
    std::uint32_t cost;
};

constexpr std::int64_t kMiB = 1048576;

// A file of up to 10 MiB (10485760 bytes) is free. Above that the price is 8 for each whole MiB
// fetched, and a partial MiB is dropped. For example, 3.5 MiB of a 50 MiB file costs 3 × 8 = 24,
// and a resume that fetches 10485761 − 1048577 bytes fetches exactly 9 MiB, so it costs 72.
const CostCase kCostCases[] = {
    {"ExactlyTenMiBIsFree", 10485760, 10485760, 0},
    {"OneByteOverTenMiBOneMiBFetched", 10485761, kMiB, 8},
    {"OneByteOverTenMiBFetchedWhole", 10485761, 10485761, 80},
    {"ResumedAtOneMiBAndOneByte", 10485761, 10485761 - 1048577, 72},
    {"JustUnderOneMiBFetched", 10485761, kMiB - 1, 0},
    {"PartialMiBRoundsDown", 50 * kMiB, 3 * kMiB + kMiB / 2, 24},
    {"SmallFileFreeWhateverFetched", 5 * kMiB, 5 * kMiB, 0},
    {"NothingFetched", 50 * kMiB, 0, 0},
    {"NegativeBytesCostNothing", 50 * kMiB, -kMiB, 0},
    {"LargeFileFourGiB", 4096 * kMiB, 4096 * kMiB, 32768},
};

class CostRuleTest : public ::testing::TestWithParam<CostCase> {};

} // namespace

// CostOf, GetCost and Charge must agree on the price. GetCost leaves the balance alone, and Charge
// takes off exactly that price. cost starts at 12345, so a call that never writes it fails.
TEST_P(CostRuleTest, GetCostAndChargeAgree) {
    const CostCase& c = GetParam();
    EXPECT_EQ(CPointAccount::CostOf(c.fileSize, c.bytes), c.cost);

    CPointAccount account;
    account.SetBalance(100000);
    std::uint32_t cost = 12345;
    account.GetCost(&cost, c.fileSize, c.bytes);
    EXPECT_EQ(cost, c.cost);
    EXPECT_EQ(account.Balance(), 100000) << "GetCost must not touch the balance";

    cost = 12345;
    account.Charge(&cost, c.fileSize, c.bytes);
    EXPECT_EQ(cost, c.cost);
    EXPECT_EQ(account.Balance(), 100000 - static_cast<std::int64_t>(c.cost));
}

INSTANTIATE_TEST_SUITE_P(Table, CostRuleTest, ::testing::ValuesIn(kCostCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// With the maximum int64 fetched, the MiB count is far past the uint32 range, so the price must
// clamp to the uint32 maximum and must not wrap to a small number.
TEST(PointAccountTest, AbsurdSizeDoesNotWrapToACheapPrice) {
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(CPointAccount::CostOf(huge, huge), std::numeric_limits<std::uint32_t>::max());
}

TEST(PointAccountTest, ChargeMayTakeTheBalanceBelowZero) {
    CPointAccount account;
    account.SetBalance(10);
    std::uint32_t cost = 0;
    account.Charge(&cost, 20 * kMiB, 2 * kMiB);
    EXPECT_EQ(cost, 16u);
    // The balance is signed: 20 MiB fetched costs 2 × 8 = 16, and 10 − 16 = −6.
    EXPECT_EQ(account.Balance(), -6);
}

// Whatever balance a server reported, a charge stops at the lowest value
// instead of overflowing (which would wrap it round to a huge balance).
TEST(PointAccountTest, ChargeSaturatesAtTheLowestBalance) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t balance;
        std::int64_t bytes;
        std::int64_t after;
    };
    const std::int64_t whole = std::numeric_limits<std::int64_t>::max();
    // 20 MiB costs 160, so kMin + 161 lands on kMin + 1, kMin + 160 lands exactly on kMin, and any
    // lower balance stops at kMin. A fetch of the maximum size costs the clamped uint32 maximum,
    // so 0 drops to −4294967295.
    for (const Case c : {Case{kMin, 20 * kMiB, kMin}, Case{kMin + 100, 20 * kMiB, kMin},
                         Case{kMin + 160, 20 * kMiB, kMin}, Case{kMin + 161, 20 * kMiB, kMin + 1},
                         Case{kMin, whole, kMin}, Case{0, whole, -static_cast<std::int64_t>(
                                                                   std::numeric_limits<std::uint32_t>::max())}}) {
        CPointAccount account;
        account.SetBalance(c.balance);
        std::uint32_t cost = 0;
        account.Charge(&cost, whole, c.bytes);
        EXPECT_EQ(account.Balance(), c.after) << c.balance << " " << c.bytes;
    }
}

// Four threads each make 1000 charges of 8 (1 MiB of a 20 MiB file), so 32000 must come off in
// all; any lost update leaves the balance higher.
TEST(PointAccountTest, ConcurrentChargesAreAllTaken) {
    CPointAccount account;
    account.SetBalance(1000000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                std::uint32_t cost = 0;
                account.Charge(&cost, 20 * kMiB, kMiB);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(account.Balance(), 1000000 - 4 * 1000 * 8);
}
