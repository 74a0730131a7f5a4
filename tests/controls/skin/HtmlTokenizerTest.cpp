/*
 * Checks the static helpers of HtmlTokenizer. DecodeEntities replaces entities in text, and
 * ReadAttributes turns a tag's attribute text into a map. Tokenize turns markup into runs carrying
 * text, style, alignment and link. Two parameterised tables drive entity decoding and font colour
 * parsing. The other tests cover tag handling, the font style stack and termination on malformed
 * input.
 */
#include "controls/skin/HtmlTokenizer.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

struct EntityCase {
    const char* in;
    const char* out;
};

class HtmlEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(HtmlEntities, Decode) {
    EXPECT_EQ(HtmlTokenizer::DecodeEntities(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// Entity names match in any case. "&nbsp;", an empty name and any other text between an ampersand
// and the next semicolon are removed; for example, "a & b; c" loses everything from the ampersand
// through the semicolon. An ampersand with no later semicolon stays. "&amp;;" first becomes "&;",
// which then decodes to nothing.
INSTANTIATE_TEST_SUITE_P(Table, HtmlEntities,
                         ::testing::Values(EntityCase{"a&lt;b&gt;c", "a<b>c"}, EntityCase{"&QUOT;x&Quot;", "\"x\""},
                                           EntityCase{"&amp;", "&"},
                                           // decoding restarts from the start
                                           EntityCase{"&amp;lt;", "<"}, EntityCase{"x&nbsp;y", "xy"},
                                           EntityCase{"a & b; c", "a  c"}, EntityCase{"a&b", "a&b"},
                                           EntityCase{"&;", ""}, EntityCase{"&amp;;", ""},
                                           EntityCase{"서버&lt;연결", "서버<연결"}));

TEST(HtmlTokenizer, BoldWordThenPlainTextGivesTwoRuns) {
    // The space after the closing b belongs to the second run, so the split falls exactly where
    // the style changes.
    const auto runs = HtmlTokenizer::Tokenize(QStringLiteral("<b>bold</b> plain"), {}, 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, QStringLiteral("bold"));
    EXPECT_EQ(runs[0].style.bold, 1);
    EXPECT_EQ(runs[1].text, QStringLiteral(" plain"));
    EXPECT_EQ(runs[1].style.bold, 0);
}

TEST(HtmlTokenizer, TagsAreCaseInsensitiveAndTrimmed) {
    // strong and em act as b and i, and spaces inside the brackets are ignored. The unclosed i at
    // the end still styles "d".
    const auto runs = HtmlTokenizer::Tokenize(QStringLiteral("< STRONG >a</Strong><EM>b</em><U>c</u><i>d"), {}, 0);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].style.bold, 1);
    EXPECT_EQ(runs[1].style.bold, 0);
    EXPECT_EQ(runs[1].style.italic, 1);
    EXPECT_EQ(runs[2].style.italic, 0);
    EXPECT_EQ(runs[2].style.underline, 1);
    EXPECT_EQ(runs[3].style.italic, 1);
}

TEST(HtmlTokenizer, LessThanWithoutClosingIsText) {
    // The second "<" has no ">" after it, so it stays text, while "&lt;" in the same run is
    // decoded.
    const auto runs = HtmlTokenizer::Tokenize(QStringLiteral("<b>x</b>a < b &lt; c"), {}, 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, QStringLiteral("a < b < c"));
}

TEST(HtmlTokenizer, UnknownTagsAreIgnored) {
    // The unknown tags still split the text into three runs but leave the style unchanged.
    const auto runs = HtmlTokenizer::Tokenize(QStringLiteral("a<blink>b<//x>c"), {}, 0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].style, runs[2].style);
}

TEST(HtmlTokenizer, BreaksAndParagraphs) {
    // A leading p adds no break, a br always does, /p ends the alignment.
    const auto runs = HtmlTokenizer::Tokenize(QStringLiteral("<p align=\"RIGHT\">r</p>n<br><center>c"), {}, 0);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, QStringLiteral("r"));
    EXPECT_EQ(runs[0].alignment, HtmlAlign::Right);
    // Each break is a run of its own holding "\r\n".
    EXPECT_EQ(runs[1].text, QStringLiteral("\r\n"));
    EXPECT_EQ(runs[1].alignment, HtmlAlign::Left);
    EXPECT_EQ(runs[2].text, QStringLiteral("n"));
    EXPECT_EQ(runs[3].text, QStringLiteral("\r\n"));
    // center right after a br stands at a line start: no second break.
    EXPECT_EQ(runs[4].text, QStringLiteral("c"));
    EXPECT_EQ(runs[4].alignment, HtmlAlign::Centre);
}

TEST(HtmlTokenizer, LinksTakeHrefUntilClosingTag) {
    // The tag name and attribute are upper case and the href is unquoted. The nested font and b
    // tags inside the anchor do not split the link text, and after the closing anchor the link is
    // empty.
    const auto runs = HtmlTokenizer::Tokenize(
        QStringLiteral("<A HREF=APP:START><font color=\"#000000\" ><b>★서버에 연결</B></font></A> x"), {}, 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].link, QStringLiteral("APP:START"));
    EXPECT_EQ(runs[0].text, QStringLiteral("★서버에 연결"));
    EXPECT_EQ(runs[0].style.bold, 1);
    EXPECT_TRUE(runs[1].link.isEmpty());
}

TEST(HtmlTokenizer, FontStackRestoresWholeStyle) {
    const auto runs = HtmlTokenizer::Tokenize(
        QStringLiteral("<font color=#ff0000><b><font color=#00ff00>a</font>b</font>c</font></font>d"), {}, 0);
    // The first font saves plain black and turns the text red, b adds bold, and the second font
    // saves red bold and turns it green. Each closing font restores the whole saved style, so "b"
    // is red bold and "c" is plain black.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].style.colour, qRgb(0, 255, 0));
    EXPECT_EQ(runs[0].style.bold, 1);
    EXPECT_EQ(runs[1].style.colour, qRgb(255, 0, 0));
    EXPECT_EQ(runs[1].style.bold, 1);
    // The first font tag saved the style from before the b tag.
    EXPECT_EQ(runs[2].style.colour, qRgb(0, 0, 0));
    EXPECT_EQ(runs[2].style.bold, 0);
    // A /font with an empty stack does nothing.
    EXPECT_EQ(runs[3].style, runs[2].style);
}

struct ColourCase {
    const char* tag;
    QRgb colour;
};

class HtmlColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(HtmlColours, FontColour) {
    const auto runs = HtmlTokenizer::Tokenize(QString::fromUtf8(GetParam().tag) + QStringLiteral("x"), {}, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].style.colour, GetParam().colour) << GetParam().tag;
}

// The hex after "#" is read as one number, so "#0f" and "#00f" both give 0x00000F. Only the first
// six digits count, and an invalid digit counts as 0 in its place: "#1z0000" gives red 0x10. A
// value without "#", or an empty one, leaves black, and other font attributes do not disturb the
// colour.
INSTANTIATE_TEST_SUITE_P(Table, HtmlColours,
                         ::testing::Values(ColourCase{"<font color=\"#0033dd\">", qRgb(0, 51, 221)},
                                           ColourCase{"<font color=#0033DD>", qRgb(0, 51, 221)},
                                           ColourCase{"<font color=#0f>", qRgb(0, 0, 15)},
                                           ColourCase{"<font color=#00f>", qRgb(0, 0, 15)},
                                           ColourCase{"<font color=#11223344>", qRgb(0x11, 0x22, 0x33)},
                                           ColourCase{"<font color=#zz00g0>", qRgb(0, 0, 0)},
                                           ColourCase{"<font color=#1z0000>", qRgb(0x10, 0, 0)},
                                           ColourCase{"<font color=0033dd>", qRgb(0, 0, 0)},
                                           ColourCase{"<font color=\"\">", qRgb(0, 0, 0)},
                                           ColourCase{"<font size=\"+5\" face=Arial color=#ff00ff>",
                                                      qRgb(255, 0, 255)}));

TEST(HtmlTokenizer, AttributesQuotedUnquotedAndRepeated) {
    // Keys are lower-cased and spaces around "=" are allowed; the later href replaces the earlier
    // one.
    auto a = HtmlTokenizer::ReadAttributes(QStringLiteral(" HREF = \"APP:X\" align=right href=later"));
    EXPECT_EQ(a.value(QStringLiteral("href")), QStringLiteral("later"));
    EXPECT_EQ(a.value(QStringLiteral("align")), QStringLiteral("right"));
}

TEST(HtmlTokenizer, UnclosedQuoteEndsCleanly) {
    // The quote opened after href never closes, so href is stored with an empty value.
    auto a = HtmlTokenizer::ReadAttributes(QStringLiteral("href=\"APP:START color=#ff0000"));
    EXPECT_TRUE(a.contains(QStringLiteral("href")));
    EXPECT_TRUE(a.value(QStringLiteral("href")).isEmpty());
    // Reading went on in the same text and found the next pair.
    EXPECT_EQ(a.value(QStringLiteral("\"app:start color")), QStringLiteral("#ff0000"));

    // Inside Tokenize the same unclosed quote gives the anchor no link, and "text" stays one plain
    // run.
    const auto runs = HtmlTokenizer::Tokenize(QStringLiteral("<a href=\"APP:X>text</a>"), {}, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, QStringLiteral("text"));
    EXPECT_TRUE(runs[0].link.isEmpty());
}

TEST(HtmlTokenizer, HostileInputsTerminate) {
    const QString inputs[] = {QStringLiteral("<<<<>>>>"), QStringLiteral("<font"), QStringLiteral("<a href=>"),
                              QStringLiteral("<p align=>"), QStringLiteral("<font color=\"#>x"),
                              QString(2000, QLatin1Char('<')) + QStringLiteral(">"),
                              QStringLiteral("&&&&;;;;&amp;amp;amp;")};
    // Only completion is checked: unbalanced brackets, unterminated tags, empty values and chains
    // of ampersands must each return.
    for (const QString& in : inputs)
        (void)HtmlTokenizer::Tokenize(in, {}, 0);
    SUCCEED();
}

} // namespace
} // namespace velodar
