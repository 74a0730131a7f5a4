/*
 * Checks how CPatchProgressCtrl paints and reports progress. Each test renders the control into a
 * black-filled image and counts the pixels that match the bar colour, match the background colour
 * or match neither. The fixture makes the control 200 by 24 pixels with an 18-pixel font, so over
 * a 1000-unit range one column stands for half a percent. The tests cover the percent text, where
 * the fill ends, text drawn inverted over the fill, when a new position repaints at once, empty
 * and 64-bit ranges, and the vertical style.
 */
#include "patcher/PatchProgressCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace velodar {
namespace {

// Pure colours let exact equality in Count tell both fills apart from antialiased glyph edges and
// from the black left on any unpainted pixel.
const QColor kBar(0, 0, 200);
const QColor kBack(255, 255, 255);

// Renders the control into an image of its own size.
QImage Paint(CPatchProgressCtrl& bar) {
    // RGB32 stores pixels as opaque, so pixelColor compares equal to the opaque colour constants
    // above.
    QImage img(bar.size(), QImage::Format_RGB32);
    // Neither fill colour is black, so any pixel the control skips shows up as other.
    img.fill(Qt::black);
    bar.render(&img);
    return img;
}

// other collects glyph edges blended between the two fills, plus anything unpainted.
struct Pixels {
    int bar = 0, back = 0, other = 0;
};

// Counts the colours in the columns [x0, x1).
Pixels Count(const QImage& img, int x0, int x1) {
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            QColor c = img.pixelColor(x, y);
            if (c == kBar)
                ++p.bar;
            else if (c == kBack)
                ++p.back;
            else
                ++p.other;
        }
    return p;
}

class PatchProgressCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At width 200 the bar takes pos*200/range columns, and the 18-pixel centred text reaches
        // into both sample windows on either side of column 100.
        bar.resize(200, 24);
        bar.SetBarColour(kBar);
        bar.SetBackColour(kBack);
        QFont f = bar.font();
        f.setPixelSize(18);
        bar.setFont(f);
    }
    CPatchProgressCtrl bar;
};

struct PaintCase {
    int64_t pos;
    const char* text;
    int barWidth;
};

TEST_F(PatchProgressCtrlTest, TextAndFillAtZeroHalfAndFull) {
    // With range 1000, position 500 gives 500*200/1000 = 100 columns and 50.0%, and position 1000
    // fills all 200 columns.
    const PaintCase cases[] = {{0, "0.0%", 0}, {500, "50.0%", 100}, {1000, "100.0%", 200}};
    bar.ShowWithRange(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bar.SetPos(c.pos);
        EXPECT_EQ(bar.Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(bar.BarWidth(), c.barWidth);
        QImage img = Paint(bar);

        // Away from the centred text only fill colours show: bar left of
        // the bar's end, background right of it.
        Pixels leftEdge = Count(img, 0, 8);
        Pixels rightEdge = Count(img, 192, 200);
        // At zero the eight leftmost columns are background; the smallest non-zero case here is
        // 100 columns, which covers them.
        if (c.barWidth == 0) {
            EXPECT_EQ(leftEdge.bar, 0);
            EXPECT_GT(leftEdge.back, 0);
        } else {
            EXPECT_EQ(leftEdge.back, 0);
            EXPECT_GT(leftEdge.bar, 0);
        }
        // Only a full bar leaves no background in the rightmost eight columns.
        if (c.barWidth == 200) {
            EXPECT_EQ(rightEdge.back, 0);
        } else {
            EXPECT_EQ(rightEdge.bar, 0);
        }

        // The text is drawn in the inverse colour of what lies under it:
        // over the bar in the background colour, elsewhere in the bar colour.
        const int mid = 100;
        Pixels textLeft = Count(img, 60, mid);
        Pixels textRight = Count(img, mid, 140);
        // At 50% the fill ends at column 100, so the left text window lies over the bar: glyphs
        // there take the background colour while the bar still covers more pixels.
        if (c.barWidth >= mid) {
            EXPECT_GT(textLeft.back, 0) << "text over the bar in the background colour";
            EXPECT_GT(textLeft.bar, textLeft.back);
        } else {
            EXPECT_GT(textLeft.bar, 0) << "text over the background in the bar colour";
            EXPECT_GT(textLeft.back, textLeft.bar);
        }
        // Only a full bar also covers the right text window.
        if (c.barWidth >= 200) {
            EXPECT_GT(textRight.back, 0);
            EXPECT_GT(textRight.bar, textRight.back);
        } else {
            EXPECT_GT(textRight.bar, 0);
            EXPECT_GT(textRight.back, textRight.bar);
        }
    }
}

TEST_F(PatchProgressCtrlTest, HalfBarEndsAtItsPixelColumnAndFillsEverything) {
    bar.ShowWithRange(1000);
    bar.SetPos(500);
    QImage img = Paint(bar);
    // Column 99 is the last bar column and column 100 the first background column, so the fill
    // ends exactly at 100 with no blended edge.
    EXPECT_EQ(img.pixelColor(99, 0), kBar);
    EXPECT_EQ(img.pixelColor(100, 0), kBack);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_NE(img.pixelColor(x, y), QColor(Qt::black)) << x << "," << y << " left unpainted";
}

TEST_F(PatchProgressCtrlTest, RepaintsAtOnceOnlyWhenTheBarMoves) {
    bar.ShowWithRange(100000);
    int before = bar.ImmediateRepaints();
    // 200 pixels for 100000: 100 units move the bar by a fifth of a pixel.
    EXPECT_EQ(bar.SetPos(100), 0);
    EXPECT_EQ(bar.Text(), QString("0.1%"));
    EXPECT_EQ(bar.ImmediateRepaints(), before);
    // 1000 of 100000 gives 2 columns, a visible move, so exactly one immediate repaint follows.
    EXPECT_EQ(bar.SetPos(1000), 100);
    EXPECT_EQ(bar.ImmediateRepaints(), before + 1);
    EXPECT_EQ(bar.BarWidth(), 2);
}

TEST_F(PatchProgressCtrlTest, RangeEdgeCases) {
    CPatchProgressCtrl hidden;
    hidden.hide();
    // A zero range leaves a hidden control hidden, and GetRange then reports 0..100.
    hidden.ShowWithRange(0);
    EXPECT_TRUE(hidden.isHidden());
    int64_t lo = -1, hi = -1;
    hidden.GetRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);

    // A zero or negative total prints 0.0% instead of dividing, and an empty range (lo equal to
    // hi) gives no extent.
    EXPECT_EQ(FormatPatchPercent(5, 0), QString("0.0%"));
    EXPECT_EQ(FormatPatchPercent(5, -3), QString("0.0%"));
    EXPECT_EQ(PatchBarExtent(5, 10, 10, 200), 0);
    // Sizes beyond 32 bits do not overflow.
    EXPECT_EQ(FormatPatchPercent(int64_t(3) << 32, int64_t(6) << 32), QString("50.0%"));
    // 3<<32 of 6<<32 over 200 pixels is half, so the extent is 100.
    EXPECT_EQ(PatchBarExtent(int64_t(3) << 32, 0, int64_t(6) << 32, 200), 100);
}

TEST_F(PatchProgressCtrlTest, VerticalStyleGrowsFromTheBottomWithoutText) {
    // In the tall control, 25 of 100 fills the bottom 50 rows (150 to 199) and no text is drawn,
    // so neither part holds any other pixels.
    bar.resize(24, 200);
    bar.SetVertical(true);
    bar.ShowWithRange(100);
    bar.SetPos(25);
    QImage img = Paint(bar);
    Pixels top = Count(img.copy(0, 0, 24, 150), 0, 24);
    Pixels bottom = Count(img.copy(0, 150, 24, 50), 0, 24);
    EXPECT_EQ(top.bar, 0);
    EXPECT_EQ(top.other, 0);
    EXPECT_EQ(bottom.back, 0);
    EXPECT_EQ(bottom.other, 0);
}

} // namespace
} // namespace velodar
