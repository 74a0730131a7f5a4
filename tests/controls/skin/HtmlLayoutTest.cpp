/*
 * Checks how CHtmlLayout turns markup into positioned pieces, using a measurer with fixed widths
 * and ascents so every rect can be worked out by hand. Each test calls Lay, which runs Build on
 * the shared layout and returns Pieces. The same Build also fills Links with indices into Pieces,
 * and HitTest and SetHover work on those indices. Every Build overwrites the pieces, so a
 * reference returned by one Lay call no longer holds its result after the next call.
 */
#include "controls/skin/HtmlLayout.h"

#include <QList>
#include <gtest/gtest.h>

namespace velodar {
namespace {

// Every character 6 wide (12 outside ASCII: Hangul, symbols, emoji as one
// character), lines 12 high; bold text has a higher ascent so that baseline
// alignment shows.
class FixedMeasurer : public CHtmlMeasurer {
public:
    // Widths are summed over the code points from toUcs4, so a surrogate pair counts once, as 12:
    // "AB" gives 12 and " cd" gives 18.
    HtmlExtent Extent(const QString& text, const CHtmlStyle&) override {
        int w = 0;
        for (char32_t c : text.toUcs4())
            w += c < 0x80 ? 6 : 12;
        return {w, 12};
    }
    // The two-pixel gap between the bold and plain ascent is the shift the baseline test expects
    // for plain text.
    int Ascent(const CHtmlStyle& style) override { return style.bold ? 11 : 9; }
};

class HtmlLayoutTest : public ::testing::Test {
protected:
    const std::vector<CHtmlRun>& Lay(const QString& html, PixelRect frame = {0, 0, 200, 100}) {
        layout.Build(measurer, html, CHtmlStyle{}, frame, HtmlAlign::Left);
        return layout.Pieces();
    }
    FixedMeasurer measurer;
    CHtmlLayout layout;
};

// Markup that yields no text leaves both the piece list and the link list empty, whether it is
// empty or holds only tags.
TEST_F(HtmlLayoutTest, EmptyOrTagsOnlyGivesNoPiece) {
    EXPECT_TRUE(Lay(QString()).empty());
    EXPECT_TRUE(Lay(QStringLiteral("<b></b><font color=#ff0000></font>")).empty());
    EXPECT_TRUE(layout.Links().empty());
}

TEST_F(HtmlLayoutTest, BoldAndPlainShareOneBaselineAndBlockIsCentred) {
    const auto& p = Lay(QStringLiteral("<b>AB</b> cd"));
    ASSERT_EQ(p.size(), 2u);
    // Before centring: AB (0,0,12,12); " cd" (12,0,30,12) moved down by
    // 11 - 9 = 2; block bottom 14, offset (100 - 14) / 2 = 43.
    EXPECT_EQ(p[0].rect, (PixelRect{0, 43, 12, 55}));
    EXPECT_EQ(p[0].style.bold, 1);
    // " cd" spans 12 to 30: its left edge follows AB's 12 pixels and its width is 3 × 6.
    EXPECT_EQ(p[1].rect, (PixelRect{12, 45, 30, 57}));
    EXPECT_EQ(p[0].line, 0);
    EXPECT_EQ(p[1].line, 0);
}

TEST_F(HtmlLayoutTest, TwoBreaksLeaveABlankLine) {
    // The frame height 38 equals the block height 12 + 1 + 12 + 1 + 12, so centring adds nothing
    // and the rects show raw positions with one pixel between lines.
    const auto& p = Lay(QStringLiteral("A<br><br>B"), {0, 0, 200, 38});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].text, QStringLiteral("A"));
    EXPECT_EQ(p[0].line, 0);
    EXPECT_EQ(p[0].rect, (PixelRect{0, 0, 6, 12}));
    // The blank line is kept as a one-space piece, 6 wide and 12 high.
    EXPECT_EQ(p[1].text, QStringLiteral(" "));
    EXPECT_EQ(p[1].line, 1);
    EXPECT_EQ(p[1].rect, (PixelRect{0, 13, 6, 25}));
    EXPECT_EQ(p[2].text, QStringLiteral("B"));
    EXPECT_EQ(p[2].line, 2);
    EXPECT_EQ(p[2].rect, (PixelRect{0, 26, 6, 38}));
}

TEST_F(HtmlLayoutTest, LeadingBreakAddsBlankLineButLeadingParagraphDoesNot) {
    // The frame is only 10 high, less than one 12-pixel line, yet tops stay at 0 and 13: a block
    // taller than the frame is not moved upward.
    const auto& br = Lay(QStringLiteral("<br>B"), {0, 0, 200, 10});
    ASSERT_EQ(br.size(), 2u);
    EXPECT_EQ(br[0].text, QStringLiteral(" "));
    EXPECT_EQ(br[1].rect.top, 13);  // height of a space plus one
    // None of these opening tags adds a break at the start of the text, in lower or upper case and
    // with or without an attribute.
    for (const char* lead : {"<p>B", "<center>B", "<P ALIGN=left>B"}) {
        const auto& p = Lay(QString::fromUtf8(lead), {0, 0, 200, 10});
        ASSERT_EQ(p.size(), 1u) << lead;
        EXPECT_EQ(p[0].rect.top, 0) << lead;
    }
}

TEST_F(HtmlLayoutTest, CentredAndRightAlignedLines) {
    const auto& p = Lay(QStringLiteral("<center>AB</center><p align=\"right\">word</p>"), {0, 0, 200, 25});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].rect.left, (200 - 12) / 2);
    EXPECT_EQ(p[0].rect.right, 94 + 12);
    // One pixel left of the client's right edge.
    EXPECT_EQ(p[1].rect.right, 199);
    EXPECT_EQ(p[1].line, 1);
}

TEST_F(HtmlLayoutTest, WordWrapKeepsTrailingSpace) {
    const auto& p = Lay(QStringLiteral("aaa bbb ccc"), {0, 0, 60, 25});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].text, QStringLiteral("aaa bbb "));
    EXPECT_EQ(p[1].text, QStringLiteral("ccc"));
    EXPECT_EQ(p[1].rect, (PixelRect{0, 13, 18, 25}));

    // Right-aligned, the wrapped line ends one pixel plus a space short.
    const auto& r = Lay(QStringLiteral("<p align=right>aaa bbb ccc"), {0, 0, 60, 25});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].rect.right, 59);
    EXPECT_EQ(r[1].rect.right, 59);
}

TEST_F(HtmlLayoutTest, LongWordIsBrokenOnlyAtLineStart) {
    // Twelve characters need 72 pixels, so when the word stands alone on a line it is cut after
    // ten, at 60 pixels.
    const auto& a = Lay(QStringLiteral("abcdefghijkl"), {0, 0, 60, 100});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].text, QStringLiteral("abcdefghij"));  // 60 <= 60 still fits
    EXPECT_EQ(a[1].text, QStringLiteral("kl"));

    const auto& b = Lay(QStringLiteral("xx abcdefghijkl"), {0, 0, 60, 100});
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].text, QStringLiteral("xx "));
    EXPECT_EQ(b[1].text, QStringLiteral("abcdefghij"));
    EXPECT_EQ(b[1].line, 1);
    EXPECT_EQ(b[2].text, QStringLiteral("kl"));
    EXPECT_EQ(b[2].line, 2);
}

TEST_F(HtmlLayoutTest, KoreanWrapsAtSpacesAndBetweenCharacters) {
    // When spaces are present, the break falls at the first space and not inside a two-character
    // word.
    const auto& w = Lay(QStringLiteral("가나 다라 마바"), {0, 0, 60, 100});
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].text, QStringLiteral("가나 "));
    EXPECT_EQ(w[1].text, QStringLiteral("다라 마바"));

    // Each Hangul character is 12 wide, so five make 60 and still fit the 60-pixel frame, while
    // the sixth goes to the next line.
    const auto& c = Lay(QStringLiteral("가나다라마바"), {0, 0, 60, 100});
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].text, QStringLiteral("가나다라마"));
    EXPECT_EQ(c[1].text, QStringLiteral("바"));
}

TEST_F(HtmlLayoutTest, CharacterBreakNeverSplitsASurrogatePair) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Each emoji counts 12, so two of them (24) fit the 30-pixel frame. The third would reach 36,
    // so it starts the next piece with both of its UTF-16 units.
    const auto& p = Lay(emoji + emoji + emoji, {0, 0, 30, 100});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].text, emoji + emoji);
    EXPECT_EQ(p[1].text, emoji);
}

TEST_F(HtmlLayoutTest, NarrowFrameStillEnds) {
    // Every piece is at least one character even when nothing fits.
    const auto& p = Lay(QStringLiteral("ab  cd"), {0, 0, 3, 100});
    // Only termination and the order of the text are checked here; where the spaces land is left
    // open.
    ASSERT_FALSE(p.empty());
    QString all;
    for (const auto& piece : p)
        all += piece.text;
    EXPECT_TRUE(all.startsWith(QStringLiteral("ab")));
}

TEST_F(HtmlLayoutTest, WrappedLinkGivesTwoPiecesWithOwnHover) {
    // The 30-pixel frame puts "aa " and "bb" on separate lines. So the one anchor yields two
    // pieces and two entries in Links, each carrying the href.
    const auto& p = Lay(QStringLiteral("<a href=\"APP:START\">aa bb</a>"), {0, 0, 30, 25});
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(layout.Links().size(), 2u);
    EXPECT_EQ(p[0].link, QStringLiteral("APP:START"));
    EXPECT_EQ(p[1].link, QStringLiteral("APP:START"));

    const PixelRect second = p[1].rect;
    // HitTest returns the piece index and treats rects as half-open: left and top are included,
    // right and bottom are excluded.
    EXPECT_EQ(layout.HitTest(second.left, second.top), 1);
    EXPECT_EQ(layout.HitTest(second.right - 1, second.bottom - 1), 1);
    EXPECT_EQ(layout.HitTest(second.right, second.top), -1);   // right exclusive
    EXPECT_EQ(layout.HitTest(second.left, second.bottom), -1); // bottom exclusive

    PixelRect area;
    // Hovering piece 1 returns true and reports that piece's rect as the changed area; only that
    // piece gets hover set.
    EXPECT_TRUE(layout.SetHover(1, &area));
    EXPECT_EQ(area, second);
    EXPECT_EQ(layout.Pieces()[0].hover, 0);
    EXPECT_EQ(layout.Pieces()[1].hover, 1);

    area = {};
    // Moving the hover to piece 0 reports the union of both rects, which covers the piece losing
    // hover and the piece gaining it.
    EXPECT_TRUE(layout.SetHover(0, &area));
    EXPECT_EQ(area, p[0].rect.United(second));

    area = {};
    // Clearing the hover returns true once; a second clear changes nothing and returns false.
    EXPECT_TRUE(layout.SetHover(-1, &area));
    EXPECT_FALSE(layout.SetHover(-1, &area));
}

TEST_F(HtmlLayoutTest, PlainTextIsNotALink) {
    // The href is unquoted and holds slashes. The piece before the anchor is plain, so HitTest
    // there gives -1, and only the anchor piece's index is in Links.
    Lay(QStringLiteral("x <a href=http://a.example/>y</a> z"));
    ASSERT_EQ(layout.Links().size(), 1u);
    const CHtmlRun& link = layout.Pieces()[static_cast<size_t>(layout.Links()[0])];
    EXPECT_EQ(link.text, QStringLiteral("y"));
    EXPECT_EQ(layout.HitTest(layout.Pieces()[0].rect.left, layout.Pieces()[0].rect.top), -1);
}

TEST_F(HtmlLayoutTest, FontSizeAndFaceDoNotChangeTheLayout) {
    // plain is a copy rather than a reference, because the next Lay rebuilds the pieces a
    // reference would point at.
    const auto plain = Lay(QStringLiteral("abc"));
    // Size and face attributes are dropped, so the rect and style match the unstyled text exactly.
    const auto sized = Lay(QStringLiteral("<font size=\"+5\" face=\"Gulim\">abc</font>"));
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_EQ(plain[0].rect, sized[0].rect);
    EXPECT_EQ(plain[0].style, sized[0].style);
}

TEST_F(HtmlLayoutTest, RebuildOnResizeBreaksLinesAgain) {
    // "aaa bbb ccc" needs 66 pixels. At 200 wide it is one piece; at 40 wide each word gets its
    // own line, since "aaa bbb" alone needs 42.
    EXPECT_EQ(Lay(QStringLiteral("aaa bbb ccc"), {0, 0, 200, 30}).size(), 1u);
    EXPECT_EQ(Lay(QStringLiteral("aaa bbb ccc"), {0, 0, 40, 30}).size(), 3u);
}

} // namespace
} // namespace velodar
