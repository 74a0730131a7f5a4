// The waits for the cash server's answers, keyed by the 64-bit ticket.

#include "engine/session/TransferIdMap.h"

#include <gtest/gtest.h>

#include "SessionTestSupport.h"

using namespace velodar;
using namespace velodar::test;

// AddIfAbsent answers 1 when it stores the waiter and 0 when ticket (7, 9) already has one. The
// refused second waiter replaces nothing: Lookup still gives the first, and Count stays 1. The
// map's own recursive mutex is held across all four calls.
TEST(TransferIdMapTest, SecondWaiterForTheSameTicketIsRefused) {
    CTransferIdMap map;
    CRecordingWaiter first, second;
    std::lock_guard<std::recursive_mutex> lock(map.Lock());
    EXPECT_EQ(map.AddIfAbsent(7, 9, &first), 1);
    EXPECT_EQ(map.AddIfAbsent(7, 9, &second), 0);
    EXPECT_EQ(map.Lookup(7, 9), &first);
    EXPECT_EQ(map.Count(), 1u);
}

// (1, 2) and (2, 1) hold the same two words swapped, and (1, 3) shares its first word with (1, 2).
// All three are stored apart, so the key is the pair and not either word. (1, 4) was never added,
// so Lookup gives nullptr.
TEST(TransferIdMapTest, BothWordsOfTheTicketCount) {
    CTransferIdMap map;
    CRecordingWaiter a, b, c;
    ASSERT_EQ(map.AddIfAbsent(1, 2, &a), 1);
    ASSERT_EQ(map.AddIfAbsent(2, 1, &b), 1);
    // Same low word, and the same bucket an index on the low word would pick.
    ASSERT_EQ(map.AddIfAbsent(1, 3, &c), 1);
    EXPECT_EQ(map.Lookup(1, 2), &a);
    EXPECT_EQ(map.Lookup(2, 1), &b);
    EXPECT_EQ(map.Lookup(1, 3), &c);
    EXPECT_EQ(map.Lookup(1, 4), nullptr);
}

// Removing (10, 0) leaves (11, 0) in place. Once the map is empty, ticket 10 takes a waiter again,
// here b, which had served ticket 11 before.
TEST(TransferIdMapTest, RemoveLeavesOthersAndTicketCanWaitAgain) {
    CTransferIdMap map;
    CRecordingWaiter a, b;
    map.AddIfAbsent(10, 0, &a);
    map.AddIfAbsent(11, 0, &b);
    map.Remove(10, 0);
    map.Remove(99, 0); // absent: nothing happens
    EXPECT_EQ(map.Lookup(10, 0), nullptr);
    EXPECT_EQ(map.Lookup(11, 0), &b);
    map.Remove(11, 0);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.AddIfAbsent(10, 0, &b), 1);
    EXPECT_EQ(map.Lookup(10, 0), &b);
}

TEST(TransferIdMapTest, RemoveAllEmptiesAndNullWaiterIsRefused) {
    CTransferIdMap map;
    CRecordingWaiter a;
    // 100 distinct pairs (i, 3i) all point at the one waiter a, so one waiter object can stand
    // under many tickets. RemoveAll drops every one of them.
    for (std::uint32_t i = 0; i < 100; ++i)
        map.AddIfAbsent(i, i * 3, &a);
    EXPECT_EQ(map.Count(), 100u);
    map.RemoveAll();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Lookup(5, 15), nullptr);
    // A null waiter is refused with 0 and adds nothing to the count.
    EXPECT_EQ(map.AddIfAbsent(1, 1, nullptr), 0);
    EXPECT_EQ(map.Count(), 0u);
}
