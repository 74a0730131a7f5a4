/*
 * Checks the text formatters. Durations print as hours, minutes and seconds, and switch to a day
 * count once hours reach 100. Integers print in comma-separated groups of three. Network and
 * resolver error codes become one-line messages. The buffer forms must match the string forms.
 * They cut a duration only between whole characters, and they leave the buffer untouched for an
 * unknown error code.
 */
#include "engine/util/TextFormat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>

namespace velodar {
namespace {

// 359999 is 99 h 59 m 59 s. 400000 is 4 days (345600 s) plus 54400 s, which is 15 h 6 m 40 s.
// Negative input prints as zero.
TEST(FormatDuration, Table) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {3661, "01:01:01"},
        {359999, "99:59:59"},       // 99 hours still without days
        {360000, "4일 04:00:00"},   // 100 hours: days, hours of the last day
        {400000, "4일 15:06:40"},
        {2592000, "30일 00:00:00"},
        {-5, "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
        char buf[64];
        // The buffer form is checked against the same row with room to spare.
        FormatDuration(c.seconds, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(FormatDuration, SmallBufferNeverCutsACharacter) {
    char buf[4];
    FormatDuration(400000, buf, sizeof buf); // "4" + 3 bytes of '일' do not fit in 3
    EXPECT_STREQ(buf, "4");
    char five[5];
    FormatDuration(400000, five, sizeof five);
    EXPECT_STREQ(five, "4일");
    // A one-byte buffer gets only the terminator.
    char one[1] = {'x'};
    FormatDuration(3661, one, sizeof one);
    EXPECT_EQ(one[0], '\0');
}

// INT64_MIN is the one value whose magnitude has no positive int64 form, so its row tests the sign
// path at the edge.
TEST(FormatNumber, GroupsOfThree) {
    struct Case {
        int64_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {10485760, "10,485,760"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(FormatNetError, SystemAndResolverTexts) {
    // The codes include errno values and getaddrinfo EAI codes. Each text must be non-empty and a
    // single line, and the buffer form must return 1 with the same text.
    for (int code : {ECONNREFUSED, ETIMEDOUT, ECONNRESET, EAI_NONAME, EAI_AGAIN}) {
        std::string text = FormatNetError(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        char buf[256] = "";
        EXPECT_EQ(FormatNetError(code, buf, sizeof buf), 1);
        EXPECT_EQ(std::string(buf), text);
    }
    // The two code families must not collide on the same message.
    EXPECT_NE(FormatNetError(ECONNREFUSED), FormatNetError(EAI_NONAME));
}

TEST(FormatNetError, BufferLimitsAndUnknownCodes) {
    std::string full = FormatNetError(ECONNREFUSED);
    ASSERT_GT(full.size(), 5u);
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    // Truncation still counts as success: the six-byte buffer keeps the first five bytes and a
    // terminator.
    EXPECT_EQ(FormatNetError(ECONNREFUSED, buf, sizeof buf), 1);
    EXPECT_EQ(std::strlen(buf), 5u);
    EXPECT_EQ(std::string(buf), full.substr(0, 5));

    char untouched[16] = "keep";
    // Unknown positive and negative codes return 0 and leave the buffer as it was.
    EXPECT_EQ(FormatNetError(99999, untouched, sizeof untouched), 0);
    EXPECT_EQ(FormatNetError(-99999, untouched, sizeof untouched), 0);
    EXPECT_STREQ(untouched, "keep");
}

} // namespace
} // namespace velodar
