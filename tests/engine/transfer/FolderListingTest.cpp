// The bounds of a folder listing: the announced count, the requested
// folder and the chosen target; what is dropped is told once.
#include "engine/transfer/FolderListing.h"

#include "TransferTestSupport.h"

#include <gtest/gtest.h>

namespace velodar::test {
namespace {

// One record handed to Add and whether the listing is expected to keep it.
struct RecordCase {
    const char* localFolder;
    const char* remotePath;
    bool kept;
};

class FolderListingRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FolderListingRecordTest, KeepsOnlyRecordsUnderTheFolderAndInsideTheTarget) {
    const RecordCase c = GetParam();
    CFolderListing listing;
    // The cases check both bounds: the remote path must lie strictly below "\s\d" (not "\s\dx",
    // not the folder itself, not "\s\d\" with nothing after it), and the local folder must be
    // "got" or below it (not "gotx", "elsewhere" or "..\got").
    listing.Begin("\\s\\d", "got", 10);
    EXPECT_EQ(listing.Add(5, c.localFolder, c.remotePath), c.kept);
    const auto files = listing.Finish();
    ASSERT_EQ(files.size(), c.kept ? 1u : 0u);
    if (c.kept) {
        // rfind with position 0 is a starts-with test: a kept name begins with the target "got".
        EXPECT_EQ(files[0].name.rfind("got", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, FolderListingRecordTest,
                         ::testing::Values(RecordCase{"got", "\\s\\d\\a.bin", true},
                                           RecordCase{"got\\sub", "\\s\\d\\sub\\b.bin", true},
                                           RecordCase{"got", "\\s\\other\\a.bin", false},
                                           RecordCase{"got", "\\s\\dx\\a.bin", false},
                                           RecordCase{"got", "\\s\\d", false},
                                           RecordCase{"got", "\\s\\d\\", false},
                                           RecordCase{"elsewhere", "\\s\\d\\a.bin", false},
                                           RecordCase{"gotx", "\\s\\d\\a.bin", false},
                                           RecordCase{"..\\got", "\\s\\d\\a.bin", false}));

// Announced count 3 with 1000 records offered: 3 are kept and 997 are counted as dropped.
TEST(FolderListingTest, AtMostTheAnnouncedCountAndOneLogLineForTheRest) {
    LogSink sink;
    SetEventSink(&sink);
    CFolderListing listing;
    listing.Begin("\\s\\d", "got", 3);
    for (int i = 0; i < 1000; ++i)
        listing.Add(5, "got", "\\s\\d\\f" + std::to_string(i));
    EXPECT_TRUE(listing.Full());
    EXPECT_EQ(listing.Dropped(), 997u);
    const auto files = listing.Finish();
    ASSERT_EQ(files.size(), 3u);
    // The third kept record, "\s\d\f2", is renamed under the target as "got\f2" and keeps "\s\d"
    // as its remote folder.
    EXPECT_EQ(files[2].name, "got\\f2");
    EXPECT_EQ(files[2].remoteFolder, "\\s\\d");
    // The drops produce a single warning naming 997, not one line per dropped record.
    EXPECT_EQ(sink.Logs().size(), 1u);
    EXPECT_TRUE(sink.HasLog(LOG_WARNING, "997"));
    // Ended: later records change nothing.
    EXPECT_FALSE(listing.Add(5, "got", "\\s\\d\\late"));
    EXPECT_TRUE(listing.Finish().empty());
    // Detach the sink before the local LogSink is destroyed.
    SetEventSink(nullptr);
}

} // namespace
} // namespace velodar::test
