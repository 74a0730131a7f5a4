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

// The wire's measure: CP949 bytes (ASCII one, Hangul two), a character
// without a CP949 form its UTF-8 bytes. A text that fits stays whole, even
// when its UTF-8 form is far longer than the bound.
TEST(WireCut, CountsCp949BytesAndNeverSplitsACharacter) {
    const std::string busy = "접속자가 초과되었습니다. 잠시후 시도해 보세요."; // 46 CP949 bytes, 66 UTF-8
    const std::string fault = "상대방서버에 접속할수 없습니다. 서버리스트를 다시 갱신하고 다시 시도해보세요";
    const struct {
        const char* what;
        std::string text;
        std::size_t max;
        std::string kept;
    } cases[] = {
        {"Korean that fits whole", busy, 50, busy},
        {"Korean exactly at the bound", busy, 46, busy},
        {"one byte short: the last character goes whole", busy, 45, "접속자가 초과되었습니다. 잠시후 시도해 보세요"},
        {"a bound inside a double-byte character", "가나다", 5, "가나"},
        {"a bound after a double-byte character", "가나다", 4, "가나"},
        {"a long Korean text cut at 50", fault, 50, "상대방서버에 접속할수 없습니다. 서버리스트를 다시 "},
        {"Latin that fits", "abc", 3, "abc"},
        {"Latin over the bound", std::string(60, 'x'), 50, std::string(50, 'x')},
        {"mixed, at the bound", "ab가c", 5, "ab가c"},
        {"mixed, one short", "ab가c", 4, "ab가"},
        {"mixed, inside the Hangul", "ab가c", 3, "ab"},
        {"no CP949 form counts its UTF-8 bytes", "a😀b", 5, "a😀"},
        {"no CP949 form, bound inside it", "a😀b", 4, "a"},
        {"no CP949 form beside Hangul", "가😀나", 7, "가😀"},
        {"empty", "", 0, ""},
        {"nothing fits", "가", 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutWireText(c.text, c.max), c.kept) << c.what;
        EXPECT_EQ(WireCutLength(c.text, c.max), c.kept.size()) << c.what;
    }
}

// What a cut keeps, cut again to the same bound, stays as it is: a text
// stored cut and read back compares equal to its first cut.
TEST(WireCut, ACutTextCutsToItself) {
    for (const std::string& text : {std::string("접속중 서비스 장애가 발생했습니다. 잠시후 시도해 보세요."),
                                    std::string(70, 'a') + "가나", std::string("가😀") + std::string(60, 'b')}) {
        const std::string once = CutWireText(text, 50);
        EXPECT_EQ(CutWireText(once, 50), once) << text;
    }
}

} // namespace
} // namespace velodar
