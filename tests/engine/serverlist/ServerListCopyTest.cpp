/*
 * Tests the UTF-8 views taken of a CServerList. CopyServerChannel turns one channel's CP949
 * records into CServerRow values and adds that channel's count, its per-category counters and a
 * count over both channels. FindServerAddress looks up a record by a UTF-8 ID. Each test fills a
 * fresh list through MakeRecord and Add, then reads it only through these two functions. The cases
 * cover field copying, counters with out-of-range categories, empty and invalid channels, full
 * fields and cut characters, records that fail conversion, exact-key lookup, and copies taken
 * while another thread adds records.
 */
#include "engine/serverlist/ServerListCopy.h"

#include "platform/text/Cp949.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>

namespace velodar {
namespace {

// A record as the list server files it: ID and title in CP949.
CServerRecord MakeRecord(int channel, int category, const std::string& id, const std::string& title = "") {
    CServerRecord r;
    // Zeroing first leaves every byte that PutFixedField and the assignments below do not write at
    // zero, so a text shorter than its field is followed by zero bytes.
    std::memset(&r, 0, sizeof r);
    r.channel = static_cast<uint8_t>(channel);
    r.category = static_cast<int8_t>(category);
    // A negative result from PutFixedField fails the test, and the streamed text names the field
    // that did not fit.
    EXPECT_GE(PutFixedField(r.userId, sizeof r.userId, id), 0) << id;
    EXPECT_GE(PutFixedField(r.title, sizeof r.title, title), 0) << title;
    r.ping = -1;
    return r;
}

class ServerListCopyTest : public ::testing::Test {
protected:
    // Each test gets an empty list of its own.
    std::unique_ptr<CServerList> list = std::make_unique<CServerList>();
};

TEST_F(ServerListCopyTest, ChannelCopyCarriesEveryShownFieldInUtf8) {
    CServerRecord r = MakeRecord(1, 2, "해달이", "음악 모음 서버");
    r.openTime = 1700000000;
    r.address = htonl(0x7F000001);
    r.tcpPort = htons(7000);
    r.udpPort = htons(7001);
    r.iconFlag = 1;
    r.shareable = 1;
    r.ping = 42;
    ASSERT_TRUE(list->Add(&r));
    // This record sits in channel 0, so it stays out of the channel 1 copy but still counts in
    // bothCount: 2 there against a count of 1.
    auto other = MakeRecord(0, 0, "alice", "plain");
    ASSERT_TRUE(list->Add(&other));

    CServerChannelCopy copy = CopyServerChannel(*list, 1);
    EXPECT_EQ(copy.channel, 1);
    EXPECT_EQ(copy.count, 1);
    EXPECT_EQ(copy.bothCount, 2);
    ASSERT_EQ(copy.servers.size(), 1u);
    // The ID and title come back as the UTF-8 text MakeRecord was given, while the address and
    // ports keep the byte order they were stored in.
    const CServerRow& row = copy.servers[0];
    EXPECT_EQ(row.channel, 1);
    EXPECT_EQ(row.category, 2);
    EXPECT_EQ(row.userId, "해달이");
    EXPECT_EQ(row.title, "음악 모음 서버");
    EXPECT_EQ(row.openTime, 1700000000u);
    EXPECT_EQ(row.address, htonl(0x7F000001));
    EXPECT_EQ(row.tcpPort, htons(7000));
    EXPECT_EQ(row.udpPort, htons(7001));
    EXPECT_EQ(row.iconFlag, 1u);
    EXPECT_EQ(row.shareable, 1u);
    EXPECT_EQ(row.ping, 42);
}

TEST_F(ServerListCopyTest, CountersAreThoseOfTheChannel) {
    const struct { int channel, category; const char* id; } rows[] = {
        {0, 0, "가"}, {0, 0, "나"}, {0, 5, "다"}, {0, 9, "라"}, {1, 3, "마"}, {1, 3, "바"}, {1, -1, "사"},
    };
    for (const auto& row : rows) {
        auto r = MakeRecord(row.channel, row.category, row.id);
        ASSERT_TRUE(list->Add(&r)) << row.id;
    }
    // For channel 0, 가 and 나 give categories[0] = 2 and 다 gives categories[5] = 1, while 라 with
    // category 9 adds only to count, so count is 4 but the counters sum to 3.
    const struct { int channel, count; int categories[kServerCategories]; } want[] = {
        {0, 4, {2, 0, 0, 0, 0, 1}},
        {1, 3, {0, 0, 0, 2, 0, 0}},
    };
    for (const auto& w : want) {
        CServerChannelCopy copy = CopyServerChannel(*list, w.channel);
        EXPECT_EQ(copy.count, w.count) << w.channel;
        // bothCount is the same 7 whichever channel is copied.
        EXPECT_EQ(copy.bothCount, 7) << w.channel;
        EXPECT_EQ(copy.servers.size(), static_cast<size_t>(w.count)) << w.channel;
        for (int c = 0; c < kServerCategories; ++c)
            EXPECT_EQ(copy.categories[c], w.categories[c]) << w.channel << "/" << c;
    }
    // Out-of-range categories are copied as they came.
    EXPECT_EQ(CopyServerChannel(*list, 0).servers[3].category, 9);
    // Rows keep the order they were added, so index 2 of channel 1 is the record with category -1,
    // the third filed there.
    EXPECT_EQ(CopyServerChannel(*list, 1).servers[2].category, -1);
}

TEST_F(ServerListCopyTest, EmptyAndInvalidChannels) {
    auto r = MakeRecord(0, 1, "달");
    ASSERT_TRUE(list->Add(&r));
    // Channel 1 exists but is empty, while 2 and -1 are not channels. All three give zeroed
    // counters and no rows, yet bothCount still reports the one record in channel 0.
    for (int channel : {1, 2, -1}) {
        CServerChannelCopy copy = CopyServerChannel(*list, channel);
        EXPECT_EQ(copy.count, 0) << channel;
        EXPECT_EQ(copy.bothCount, 1) << channel;
        EXPECT_TRUE(copy.servers.empty()) << channel;
        for (int c = 0; c < kServerCategories; ++c)
            EXPECT_EQ(copy.categories[c], 0) << channel;
    }
}

TEST_F(ServerListCopyTest, FullFieldsAndTextsCutInHalfACharacter) {
    // Ten Korean characters fill the 20-byte ID without a terminator.
    const std::string fullId = "가나다라마바사아자차";
    auto full = MakeRecord(0, 0, fullId);
    // The list server cut the title by bytes: 49 bytes of text and the lead
    // byte of a 26th character.
    std::string cp;
    // This syllable takes two bytes in CP949, so 24 copies fill 48 bytes, 'x' makes 49 and the
    // lone lead byte cp[0] makes the 50 asserted below.
    ASSERT_TRUE(Utf8ToCp949("한", &cp));
    std::string title;
    for (int i = 0; i < 24; ++i)
        title += cp;
    title += 'x';
    title.push_back(cp[0]);
    ASSERT_EQ(title.size(), 50u);
    // Copied raw rather than through PutFixedField, so the cut character reaches the record as it
    // is, with all 50 bytes used and no terminator.
    std::memcpy(full.title, title.data(), 50);
    ASSERT_TRUE(list->Add(&full));

    CServerChannelCopy copy = CopyServerChannel(*list, 0);
    ASSERT_EQ(copy.servers.size(), 1u);
    EXPECT_EQ(copy.servers[0].userId, fullId);
    std::string want;
    for (int i = 0; i < 24; ++i)
        want += "한";
    // The copy drops the lone lead byte at the end and keeps the 49 bytes before it, converted to
    // UTF-8.
    EXPECT_EQ(copy.servers[0].title, want + "x");
}

TEST_F(ServerListCopyTest, ARecordWhoseIdIsNotCp949IsLeftOutAndABadTitleReadsEmpty) {
    auto badId = MakeRecord(0, 1, "");
    std::memcpy(badId.userId, "\x81\x20zz", 4); // a lead byte with an impossible trail
    ASSERT_TRUE(list->Add(&badId));
    auto badTitle = MakeRecord(0, 1, "bob");
    std::memcpy(badTitle.title, "ok\xFF\xFFok", 6);
    ASSERT_TRUE(list->Add(&badTitle));

    // The record with the bad ID still counts in count and in categories[1], so both read 2, but
    // only bob's row is in servers. Bob's title, with its two 0xFF bytes, comes back empty rather
    // than partly converted.
    CServerChannelCopy copy = CopyServerChannel(*list, 0);
    EXPECT_EQ(copy.count, 2);
    EXPECT_EQ(copy.categories[1], 2);
    ASSERT_EQ(copy.servers.size(), 1u);
    EXPECT_EQ(copy.servers[0].userId, "bob");
    EXPECT_EQ(copy.servers[0].title, "");
}

TEST_F(ServerListCopyTest, LookupByUtf8IdFindsTheCp949Record) {
    CServerRecord r = MakeRecord(1, 0, "해달이");
    r.address = htonl(0x0A000005);
    r.tcpPort = htons(4321);
    r.udpPort = htons(4322);
    ASSERT_TRUE(list->Add(&r));
    auto ascii = MakeRecord(0, 0, "alice");
    ascii.tcpPort = htons(1);
    ASSERT_TRUE(list->Add(&ascii));

    // FindServerAddress takes a UTF-8 ID, reaches the record filed under its CP949 form, and
    // returns that ID with the address and both ports.
    std::optional<CServerAddress> found = FindServerAddress(*list, "해달이");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->userId, "해달이");
    EXPECT_EQ(found->address, htonl(0x0A000005));
    EXPECT_EQ(found->tcpPort, htons(4321));
    EXPECT_EQ(found->udpPort, htons(4322));
    ASSERT_TRUE(FindServerAddress(*list, "alice").has_value());
    EXPECT_EQ(FindServerAddress(*list, "alice")->tcpPort, htons(1));

    // Only the exact ID matches. A shorter or longer text, a text with no CP949 form, bytes that
    // are not valid UTF-8 and the empty string all give no value.
    const char* missing[] = {
        "해달",                 // a prefix
        "해달이 ",              // one more character
        "\xF0\x9F\x98\x80",     // no CP949 form
        "\xED\x95\xB4\xEB\x8B", // not UTF-8
        "",
    };
    for (const char* id : missing)
        EXPECT_FALSE(FindServerAddress(*list, id).has_value()) << id;

    // After ClearAll the lookup misses even for an ID that was found above.
    list->ClearAll();
    EXPECT_FALSE(FindServerAddress(*list, "해달이").has_value());
}

TEST_F(ServerListCopyTest, EachCopyIsOneMomentOfTheList) {
    // While the list session files records on its thread, every copy must
    // show counters and rows of the same moment.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Categories cycle through i % kServerCategories, so every record is counted. With channel
        // 1 empty, each copy that shows one moment has rows = count = sum of categories =
        // bothCount.
        for (int i = 0; i < CServerList::kMaxPerChannel; ++i) {
            auto r = MakeRecord(0, i % kServerCategories, "u" + std::to_string(i));
            list->Add(&r);
        }
        done = true;
    });
    int copies = 0;
    bool consistent = true;
    // Runs until the writer is done and at least one copy was taken, and stops early at the first
    // copy whose numbers disagree.
    while (consistent && (!done.load() || copies == 0)) {
        CServerChannelCopy copy = CopyServerChannel(*list, 0);
        consistent = copy.servers.size() == static_cast<size_t>(copy.count) &&
                     std::accumulate(std::begin(copy.categories), std::end(copy.categories), 0) == copy.count &&
                     copy.bothCount == copy.count;
        ++copies;
    }
    writer.join();
    EXPECT_TRUE(consistent) << "after " << copies << " copies";
    // With the writer joined, the channel holds all kMaxPerChannel records, so every Add above was
    // accepted.
    EXPECT_EQ(CopyServerChannel(*list, 0).servers.size(), static_cast<size_t>(CServerList::kMaxPerChannel));
}

} // namespace
} // namespace velodar
