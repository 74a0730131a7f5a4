// The one rule by which every window shows a name: control and direction
// characters are seen as marks where they stand, everything else as it is.

#include "platform/text/ShownName.h"

#include <gtest/gtest.h>

#include <string>

using namespace velodar;

namespace {

const std::string M = kShownNameMark;

TEST(ShownName, ControlAndDirectionCharactersBecomeMarksWhereTheyStand) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"노래 (live).mp3", "노래 (live).mp3"},
        {"", ""},
        // An override turns what follows around on the screen.
        {"\u202Ertl(warez).txt", M + "rtl(warez).txt"},
        {"a\u202Db\u202Ac\u202Bd\u202Ce", "a" + M + "b" + M + "c" + M + "d" + M + "e"},
        // Isolates, marks and the Arabic letter mark.
        {"\u2066x\u2067y\u2068z\u2069", M + "x" + M + "y" + M + "z" + M},
        {"\u200Ea\u200Fb\u061Cc", M + "a" + M + "b" + M + "c"},
        {"\u206Aold\u206F", M + "old" + M},
        // C0 controls (BEL, ESC, NUL, line feed, tab), DEL and C1.
        {"bell\x07.txt", "bell" + M + ".txt"},
        {"\x1b[31mred", M + "[31mred"},
        {std::string("nul\0x", 5), "nul" + M + "x"},
        {"a\nb\tc\rd", "a" + M + "b" + M + "c" + M + "d"},
        {"del\x7f", "del" + M},
        {"c1\u0085\u009b", "c1" + M + M},
        {"line\u2028para\u2029", "line" + M + "para" + M},
        // Joiners and other visible letters stay.
        {"\u200Dx\u200C\u00A0\u00E9", "\u200Dx\u200C\u00A0\u00E9"},
        // Bytes that are no UTF-8: one mark each.
        {"bad\xff\xfe", "bad" + M + M},
        {"cut\xe2\x80", "cut" + M + M},
        {"overlong\xc0\xaf", "overlong" + M + M},
        {"surrogate\xed\xa0\x80", "surrogate" + M + M + M},
        // The mark itself stays one mark: showing twice changes nothing.
        {M + "x", M + "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownName(c.in), c.out) << c.in;
        EXPECT_EQ(ShownName(ShownName(c.in)), c.out) << c.in;
    }
}

TEST(ShownName, TextsOfSeveralLinesKeepTheirLineBreaks) {
    EXPECT_EQ(ShownName("one\r\ntwo\n\tthree", true), "one\r\ntwo\n\tthree");
    EXPECT_EQ(ShownName("a\u202Eb\x07\n", true), "a" + M + "b" + M + "\n");
    EXPECT_TRUE(IsMarkedInShownName(U'\n'));
    EXPECT_FALSE(IsMarkedInShownName(U'\n', true));
    EXPECT_TRUE(IsMarkedInShownName(0x1B, true));
    EXPECT_TRUE(IsMarkedInShownName(0x202E, true));
    EXPECT_FALSE(IsMarkedInShownName(U'가'));
    EXPECT_FALSE(IsMarkedInShownName(0x1F600));
}

} // namespace
