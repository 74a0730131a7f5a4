#include "platform/text/Utf8Cut.h"

#include <gtest/gtest.h>

#include <string>

namespace velodar {
namespace {

// "가" is three bytes, "é" two, "😀" four: a bound inside one keeps the
// characters before it, never a part.
TEST(Utf8Cut, NeverSplitsACharacter) {
    const struct {
        const char* text;
        std::size_t max;
        const char* kept;
    } cases[] = {
        {"abc", 20, "abc"},         {"abcdef", 3, "abc"},      {"가나", 4, "가"},
        {"가나", 2, ""},            {"가나", 6, "가나"},        {"가나", 5, "가"},
        {"aé", 2, "a"},             {"a😀b", 4, "a"},          {"a😀b", 5, "a😀"},
        {"", 0, ""},                {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutUtf8(c.text, c.max), c.kept) << c.text << " to " << c.max;
        EXPECT_EQ(Utf8CutLength(c.text, c.max), std::string(c.kept).size()) << c.text << " to " << c.max;
    }
}

// Bytes that are no UTF-8 (continuation bytes with no lead of their own)
// are stepped over as a character's: the cut stays within the bound and
// ends, at the earliest, at the text's start.
TEST(Utf8Cut, StrayContinuationBytesStayWithinTheBound) {
    EXPECT_EQ(CutUtf8("\x80\x80\x80", 2), "");
    EXPECT_EQ(CutUtf8("a\x80\x80", 2), "");
    EXPECT_EQ(CutUtf8("ab\x80", 2), "a");
    EXPECT_EQ(CutUtf8("ab\x80" "c", 3), "ab\x80");
}

} // namespace
} // namespace velodar
