/*
 * Tests CPeerSystemTime: splitting a UTC timespec into calendar fields, the sixteen-byte wire form
 * written through CWireWriter and read back through CWireReader, and taking a file's modification
 * time. A missing file must give a false result and an all-zero time.
 */
#include "engine/peer/PeerSystemTime.h"
#include "engine/peer/WireReader.h"
#include "engine/peer/WireWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace velodar {
namespace {

// 14 March 2005 15:09:26 UTC, a Monday.
constexpr std::time_t kKnown = 1110812966;

TEST(PeerSystemTimeTest, FieldsOfAKnownUtcTime) {
    // The nanoseconds are cut down to whole milliseconds, so 535000000 ns becomes 535.
    std::timespec ts{kKnown, 535000000};
    CPeerSystemTime st = CPeerSystemTime::FromUtc(ts);
    EXPECT_EQ(st.year, 2005);
    EXPECT_EQ(st.month, 3);
    EXPECT_EQ(st.dayOfWeek, 1);
    EXPECT_EQ(st.day, 14);
    EXPECT_EQ(st.hour, 15);
    EXPECT_EQ(st.minute, 9);
    EXPECT_EQ(st.second, 26);
    EXPECT_EQ(st.milliseconds, 535);
}

TEST(PeerSystemTimeTest, WireFormIsEightLittleEndianFieldsInOrder) {
    CPeerSystemTime st = CPeerSystemTime::FromUtc(std::timespec{kKnown, 535000000});
    CWireWriter w;
    st.Write(w);
    std::vector<std::uint8_t> bytes = w.Take();
    // Sixteen bytes: each of the eight fields takes two bytes, low byte first, in the same order
    // the first test checks them.
    const std::vector<std::uint8_t> expected = {0xD5, 0x07, 3, 0, 1, 0, 14, 0, 15, 0, 9, 0, 26, 0, 0x17, 0x02};
    EXPECT_EQ(bytes, expected);
    CWireReader r(bytes);
    EXPECT_EQ(CPeerSystemTime::Read(r), st);
}

TEST(PeerSystemTimeTest, FromTheModificationTimeOfAFile) {
    test::TempDir dir;
    const auto path = dir / "a.mp3";
    test::WriteFile(path, "x");
    const std::timespec times[2] = {{kKnown, 0}, {kKnown, 535000000}};
    // In utimensat the first entry is the access time and the second the modification time. Only
    // the second carries the 535 ms, so the check below fails if the access time is read instead.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    CPeerSystemTime st;
    ASSERT_TRUE(CPeerSystemTime::FromFileMtime(path.string(), &st));
    EXPECT_EQ(st, CPeerSystemTime::FromUtc(std::timespec{kKnown, 535000000}));
    // UTC whatever the local zone: the hour is the UTC hour.
    EXPECT_EQ(st.hour, 15);
}

TEST(PeerSystemTimeTest, MissingFileGivesZeroTime) {
    test::TempDir dir;
    CPeerSystemTime st;
    // A non-zero field is set first so the test proves a failed read clears the result rather than
    // leaving it as it was.
    st.year = 1;
    EXPECT_FALSE(CPeerSystemTime::FromFileMtime((dir / "none").string(), &st));
    EXPECT_EQ(st, CPeerSystemTime{});
}

} // namespace
} // namespace velodar
