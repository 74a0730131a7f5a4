/*
 * Tests CServerList directly on raw records. Add files a record into channel 0 or 1 under its
 * 20-byte ID. Count and CategoryCount report per-channel totals, Lookup finds a record by ID while
 * the caller holds Mutex(), and ClearAll empties everything. The Find helper wraps Lookup under
 * that lock, and MakeRecord copies the ID bytes unconverted, so keys here are plain bytes. The
 * cases check the per-channel limit, counters, rejected input, duplicate IDs across channels,
 * unterminated IDs, refilling after ClearAll and byte-exact storage.
 */
#include "engine/serverlist/ServerList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace velodar {
namespace {

// Unlike the copy test's MakeRecord, the ID bytes go in unconverted and are cut at the field's
// size; address lets a test tell apart records filed under the same ID.
CServerRecord MakeRecord(int channel, int category, const std::string& id, uint32_t address = 0) {
    CServerRecord r;
    std::memset(&r, 0, sizeof r);
    r.channel = static_cast<uint8_t>(channel);
    r.category = static_cast<int8_t>(category);
    std::memcpy(r.userId, id.data(), std::min(id.size(), sizeof r.userId));
    r.address = address;
    r.ping = -1;
    return r;
}

class ServerListTest : public ::testing::Test {
protected:
    std::unique_ptr<CServerList> list = std::make_unique<CServerList>();

    // The lock is held only for the lookup itself; the tests read the returned record afterwards
    // without it.
    CServerRecord* Find(const std::string& id) {
        std::lock_guard lock(list->Mutex());
        CServerRecord* out = nullptr;
        return list->Lookup(id, &out) ? out : nullptr;
    }
};

TEST_F(ServerListTest, ChannelHoldsAtMost6000AndTheOtherStillAccepts) {
    // 6000 records take categories 0 to 5 in turn, so category 2 gets 6000 / 6 = 1000, and the
    // 6001st record, overflow, is refused.
    for (int i = 0; i < CServerList::kMaxPerChannel; ++i) {
        auto r = MakeRecord(0, i % 6, "u" + std::to_string(i));
        ASSERT_TRUE(list->Add(&r)) << i;
    }
    auto extra = MakeRecord(0, 2, "overflow");
    EXPECT_FALSE(list->Add(&extra));
    EXPECT_EQ(list->Count(0), 6000);
    EXPECT_EQ(Find("overflow"), nullptr);
    EXPECT_EQ(list->CategoryCount(0, 2), 1000);

    // The refused record left nothing under its ID, so the same ID is accepted in channel 1, whose
    // limit is separate.
    auto other = MakeRecord(1, 2, "overflow");
    EXPECT_TRUE(list->Add(&other));
    EXPECT_EQ(list->Count(1), 1);
    ASSERT_NE(Find("overflow"), nullptr);
    EXPECT_EQ(Find("overflow")->channel, 1);
}

TEST_F(ServerListTest, CategoryCountersPerChannelAndOutOfRangeCountsOnlyInTotal) {
    // Channel 0 gets a and b (0), c (5) and g (3), a count of 4. Channel 1 gets d (0), e (6) and f
    // (-1), a count of 3, yet its category counters sum to 1.
    const struct { int channel, category; const char* id; } rows[] = {
        {0, 0, "a"}, {0, 0, "b"}, {0, 5, "c"}, {1, 0, "d"}, {1, 6, "e"}, {1, -1, "f"}, {0, 3, "g"},
    };
    for (auto& row : rows) {
        auto r = MakeRecord(row.channel, row.category, row.id);
        EXPECT_TRUE(list->Add(&r)) << row.id;
    }
    // Find, called at the end under this lock, takes Mutex() again on the same thread, so the test
    // relies on that mutex being recursive.
    std::lock_guard lock(list->Mutex());
    EXPECT_EQ(list->Count(0), 4);
    EXPECT_EQ(list->Count(1), 3);
    EXPECT_EQ(list->CategoryCount(0, 0), 2);
    EXPECT_EQ(list->CategoryCount(0, 5), 1);
    EXPECT_EQ(list->CategoryCount(0, 3), 1);
    EXPECT_EQ(list->CategoryCount(1, 0), 1);
    int sum1 = 0;
    for (int c = 0; c < kServerCategories; ++c)
        sum1 += list->CategoryCount(1, c);
    EXPECT_EQ(sum1, 1); // categories 6 and -1 are stored but not counted
    EXPECT_EQ(list->CategoryCount(1, 6), 0);
    EXPECT_NE(Find("e"), nullptr);
}

TEST_F(ServerListTest, InvalidChannelIsIgnored) {
    auto r = MakeRecord(2, 0, "x");
    EXPECT_FALSE(list->Add(&r));
    // A null record is refused like channel 2, and neither changes either count.
    EXPECT_FALSE(list->Add(nullptr));
    EXPECT_EQ(list->Count(0) + list->Count(1), 0);
    EXPECT_EQ(Find("x"), nullptr);
}

TEST_F(ServerListTest, FirstRecordOfAnIdWinsInEitherChannel) {
    // Three records share one ID with different addresses. Only the first is kept, and the refused
    // ones change no counter in either channel.
    auto first = MakeRecord(0, 1, "dup", 0x01020304);
    auto sameChannel = MakeRecord(0, 2, "dup", 0x05060708);
    auto otherChannel = MakeRecord(1, 3, "dup", 0x090a0b0c);
    EXPECT_TRUE(list->Add(&first));
    EXPECT_FALSE(list->Add(&sameChannel));
    EXPECT_FALSE(list->Add(&otherChannel));
    EXPECT_EQ(list->Count(0), 1);
    EXPECT_EQ(list->Count(1), 0);
    EXPECT_EQ(list->CategoryCount(0, 2), 0);
    EXPECT_EQ(list->CategoryCount(1, 3), 0);
    ASSERT_NE(Find("dup"), nullptr);
    EXPECT_EQ(Find("dup")->address, 0x01020304u);
}

TEST_F(ServerListTest, FullLengthIdWithoutTerminatorIsFound) {
    const std::string id20 = "abcdefghijklmnopqrst";
    auto r = MakeRecord(0, 0, id20);
    // The title right behind the ID must not become part of the key.
    std::memcpy(r.title, "TITLE", 5);
    ASSERT_TRUE(list->Add(&r));
    // A key of all 20 bytes matches. One that runs on into the title, or stops a byte short, does
    // not.
    ASSERT_NE(Find(id20), nullptr);
    EXPECT_EQ(Find(id20)->UserId(), id20);
    EXPECT_EQ(Find(id20 + "TITLE"), nullptr);
    EXPECT_EQ(Find("abcdefghijklmnopqrs"), nullptr);
}

TEST_F(ServerListTest, LookupAfterThePageIsReplaced) {
    // Records alternate between the channels, 25 each, all in category 1.
    for (int i = 0; i < 50; ++i) {
        auto r = MakeRecord(i % 2, 1, "old" + std::to_string(i));
        list->Add(&r);
    }
    // ClearAll zeroes both counts and the category counters and forgets every ID.
    list->ClearAll();
    EXPECT_EQ(list->Count(0), 0);
    EXPECT_EQ(list->Count(1), 0);
    EXPECT_EQ(list->CategoryCount(0, 1), 0);
    EXPECT_EQ(Find("old3"), nullptr);

    // old3 can be filed again with a new address, and new takes slot 0 of the emptied channel 0,
    // as Records(0)[0] shows.
    auto again = MakeRecord(1, 4, "old3", 42);
    auto fresh = MakeRecord(0, 4, "new", 43);
    ASSERT_TRUE(list->Add(&again));
    ASSERT_TRUE(list->Add(&fresh));
    ASSERT_NE(Find("old3"), nullptr);
    EXPECT_EQ(Find("old3")->address, 42u);
    EXPECT_EQ(Find("old3")->channel, 1);
    EXPECT_EQ(Find("old7"), nullptr);
    EXPECT_EQ(list->Records(0)[0].address, 43u);
}

TEST_F(ServerListTest, RecordIsCopiedByteForByte) {
    CServerRecord r;
    // Every byte, padding included, gets i * 7 + 1 cut to 8 bits: byte 0 is 1, byte 1 is 8, byte
    // 40 is 281 - 256 = 25. The memcmp below then fails if Add stores anything less than the whole
    // struct.
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    r.channel = 1;
    r.category = 2;
    // The ID is peer followed by 16 zero bytes, 20 in all, so it is found under the key peer.
    std::memcpy(r.userId, "peer\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
    ASSERT_TRUE(list->Add(&r));
    CServerRecord* got = Find("peer");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(got, &r, sizeof r), 0);
}

} // namespace
} // namespace velodar
