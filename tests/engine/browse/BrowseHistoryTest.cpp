/*
 * Tests the browse history, stored as one binary registry value under HKEY_LOCAL_MACHINE that
 * holds fixed-size entries, newest first. The helpers build an expected entry, read the stored
 * bytes directly and plant arbitrary bytes. With them each test checks AddToBrowseHistory,
 * ReadBrowseHistory and ClearBrowseHistory against the exact stored layout, not only through the
 * read call. All tests run on the BrowseTest fixture.
 */
#include "BrowseFixture.h"

#include "engine/browse/BrowseHistory.h"

#include <cstring>

namespace velodar {
namespace {

using test::BrowseTest;

// Builds one stored entry: the ID copied into a kBrowseHistoryEntrySize-byte block of zero bytes
// and cut if longer. With the 20-byte size the tests below rely on, "bob" becomes 'b','o','b'
// followed by 17 zeros.
std::string Entry(const std::string& id) {
    std::string e(kBrowseHistoryEntrySize, '\0');
    std::memcpy(e.data(), id.data(), std::min(id.size(), e.size()));
    return e;
}

// Returns the stored bytes trimmed to the length the registry read reports, or "<missing>" when
// the read does not return 1. The 1024-byte buffer is larger than the 600-byte full list.
std::string RawHistory() {
    char buffer[1024] = {};
    std::uint32_t length = sizeof buffer;
    if (RegQueryData(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue, buffer, &length) != 1)
        return "<missing>";
    return std::string(buffer, length);
}

// Writes bytes as the history value without going through AddToBrowseHistory, so a test can plant
// layouts that call would never produce.
void PutRaw(const std::string& bytes) {
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue, bytes.data(),
                           static_cast<std::uint32_t>(bytes.size())),
              1);
}

using BrowseHistory = BrowseTest;

// A new ID goes to the front, while an ID already present is neither moved nor stored twice.
// ReadBrowseHistory returns the IDs in stored order, with the zero padding removed.
TEST_F(BrowseHistory, NewIdGoesFirstKnownIdKeepsItsPlace) {
    ASSERT_EQ(AddToBrowseHistory("alice"), 1);
    EXPECT_EQ(RawHistory(), Entry("alice"));
    ASSERT_EQ(AddToBrowseHistory("bob"), 1);
    ASSERT_EQ(AddToBrowseHistory("carol"), 1);
    EXPECT_EQ(RawHistory(), Entry("carol") + Entry("bob") + Entry("alice"));
    ASSERT_EQ(AddToBrowseHistory("alice"), 1); // already there: stays last
    EXPECT_EQ(RawHistory(), Entry("carol") + Entry("bob") + Entry("alice"));
    std::vector<std::string> ids;
    ASSERT_EQ(ReadBrowseHistory(&ids), 1);
    EXPECT_EQ(ids, (std::vector<std::string>{"carol", "bob", "alice"}));
}

// The list holds at most 30 entries (30 × 20 = 600 bytes). After user0..user29, user29 is first
// and user0 fills bytes 580–599. A 31st ID goes to the front and drops user0, which leaves user1
// last.
TEST_F(BrowseHistory, ThirtyFirstIdDropsTheOldest) {
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(AddToBrowseHistory("user" + std::to_string(i)), 1);
    std::string raw = RawHistory();
    ASSERT_EQ(raw.size(), 600u);
    EXPECT_EQ(raw.substr(0, 20), Entry("user29"));
    EXPECT_EQ(raw.substr(580), Entry("user0"));
    ASSERT_EQ(AddToBrowseHistory("newest"), 1);
    raw = RawHistory();
    ASSERT_EQ(raw.size(), 600u);
    EXPECT_EQ(raw.substr(0, 20), Entry("newest"));
    EXPECT_EQ(raw.substr(20, 20), Entry("user29"));
    EXPECT_EQ(raw.substr(580), Entry("user1"));
}

// An ID exactly as long as an entry is stored with no zero byte, so the entry is just the 20 'x'
// bytes.
TEST_F(BrowseHistory, AnIdOfTwentyBytesFillsItsEntryWithoutTerminator) {
    const std::string id(20, 'x');
    ASSERT_EQ(AddToBrowseHistory("short"), 1);
    ASSERT_EQ(AddToBrowseHistory(id), 1);
    EXPECT_EQ(RawHistory(), id + Entry("short"));
    // A longer ID is cut to its first 20 bytes, and that form matches it.
    ASSERT_EQ(AddToBrowseHistory(id + "yy"), 1);
    // The 22-byte ID cut to those same 20 bytes counts as already present, so the value is left
    // unchanged.
    EXPECT_EQ(RawHistory(), id + Entry("short"));
}

// A value that cannot be read as a list is replaced by the new ID alone.
TEST_F(BrowseHistory, MalformedValueIsReplacedByTheIdAlone) {
    const struct {
        const char* what;
        std::string stored;
    } cases[] = {
        {"not a whole number of entries", Entry("old") + "abc"},
        {"longer than 30 entries", std::string(620, 'z')},
        {"empty", ""},
    };
    // PutRaw overwrites whatever the previous case left. A 23-byte value is not a multiple of 20,
    // and 620 bytes would be 31 entries.
    for (const auto& c : cases) {
        PutRaw(c.stored);
        ASSERT_EQ(AddToBrowseHistory("fresh"), 1) << c.what;
        EXPECT_EQ(RawHistory(), Entry("fresh")) << c.what;
    }
}

// ReadBrowseHistory is given a vector pre-filled with "stale". It must return 0 and also empty the
// vector, not just leave its contents alone.
TEST_F(BrowseHistory, ClearEmptiesTheHistoryAndTheNextBrowseStartsAnew) {
    ASSERT_EQ(AddToBrowseHistory("alice"), 1);
    ASSERT_EQ(AddToBrowseHistory("bob"), 1);
    // An unrelated value under the same key, used to check that clearing removes only the history
    // value.
    ASSERT_EQ(RegSetDWORD(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, "other", 7), 1);

    EXPECT_EQ(ClearBrowseHistory(), 1);
    EXPECT_EQ(RawHistory(), "<missing>");
    std::vector<std::string> ids{"stale"};
    EXPECT_EQ(ReadBrowseHistory(&ids), 0);
    EXPECT_TRUE(ids.empty());
    // Only the history value goes.
    std::uint32_t other = 0;
    EXPECT_EQ(RegGetDWORD(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, "other", &other), 1);
    EXPECT_EQ(other, 7u);

    // Clearing what is cleared already, or a history never written, is no
    // failure.
    EXPECT_EQ(ClearBrowseHistory(), 1);
    // Deleting the other value too leaves the key with no values, so the next clear runs against a
    // history that was never there.
    ASSERT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, "other"), 1);
    EXPECT_EQ(ClearBrowseHistory(), 1);

    // After a clear, the next browse starts a list of one entry.
    ASSERT_EQ(AddToBrowseHistory("bob"), 1);
    EXPECT_EQ(RawHistory(), Entry("bob"));
}

// A value that AddToBrowseHistory would reject as malformed is still removed by a clear.
TEST_F(BrowseHistory, ClearRemovesAMalformedValueToo) {
    PutRaw(Entry("old") + "abc");
    EXPECT_EQ(ClearBrowseHistory(), 1);
    EXPECT_EQ(RawHistory(), "<missing>");
}

// When the registry file holds bytes that cannot be parsed, clearing returns 0 and the file on
// disk is left byte for byte as written. The registry instance is closed before the file is
// overwritten.
TEST_F(BrowseHistory, ClearOnABrokenRegistryFileFailsAndKeepsTheFile) {
    std::string garbage;
    for (int i = 0; i < 8192; ++i)
        garbage += static_cast<char>((i * 131 + 7) & 0xff);
    const auto path = home / CRegistry::kFileName;
    CRegistry::Instance().Close();
    test::WriteFile(path, garbage);
    EXPECT_EQ(ClearBrowseHistory(), 0);
    EXPECT_EQ(test::ReadFile(path), garbage);
}

} // namespace
} // namespace velodar
