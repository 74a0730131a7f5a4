/*
 * Tests CSpeedGraphModel, the data behind a scrolling speed graph. The cases cover the sample
 * buffer sized from the width, captions in kB/s, and bar heights scaled against a top value of the
 * given maximum times 1024. They also check the moving grid lines and the vertical colour
 * gradient.
 */
#include "controls/report/SpeedGraphModel.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

TEST(SpeedGraphModel, HundredPixelsKeepFiftySamplesAndNewestIsNotDrawn) {
    CSpeedGraphModel m;
    // A width of 100 gives 50 drawn samples, plus one newest entry that is kept but not drawn.
    m.Init(100, 50);
    m.SetTitleAndMax(QStringLiteral("up"), 1000);
    EXPECT_EQ(m.Count(), 50);
    ASSERT_EQ(m.Samples().size(), 51u);
    EXPECT_DOUBLE_EQ(m.TopValue(), 1024000.0);

    // AddValue shifts the buffer left and puts the value in the last entry. 2048 / 1024 gives the
    // caption 2.0 kB/s.
    m.AddValue(2048);
    EXPECT_EQ(m.Caption(), QStringLiteral("up 2.0 kB/s"));
    EXPECT_DOUBLE_EQ(m.Samples().back(), 2048.0);
    EXPECT_EQ(m.BarHeight(49), 0); // the newest value sits in the entry that is not drawn
    m.AddValue(1536);
    EXPECT_EQ(m.Caption(), QStringLiteral("up 1.5 kB/s"));
    EXPECT_DOUBLE_EQ(m.Samples()[49], 2048.0);
    EXPECT_DOUBLE_EQ(m.Samples()[50], 1536.0);
}

TEST(SpeedGraphModel, BarHeightsScaleToTheTopValue) {
    CSpeedGraphModel m;
    // Width 20 and height 40 give 10 drawn entries at indexes 0..9, and index 10 holds the newest
    // value.
    m.Init(20, 40);
    m.SetTitleAndMax(QStringLiteral("down"), 100); // 102400 bytes per second
    for (unsigned v : {0u, 51200u, 102400u, 1000000u, 2559u})
        m.AddValue(v);
    // samples[6..10] now hold 0, 51200, 102400, 1000000, 2559 (the last is not drawn).
    EXPECT_EQ(m.BarHeight(6), 0);
    // 51200 * 40 / 102400 = 20, and the top value 102400 fills the whole height of 40.
    EXPECT_EQ(m.BarHeight(7), 20);
    EXPECT_EQ(m.BarHeight(8), 40);
    EXPECT_EQ(m.BarHeight(9), 41); // above the top: past the graph, cut off when painted
    m.AddValue(0);
    EXPECT_EQ(m.BarHeight(9), 0); // 2559 * 40 / 102400 = 0.99 cut toward zero
    EXPECT_EQ(m.BarHeight(-1), 0);
    EXPECT_EQ(m.BarHeight(10), 0);
}

TEST(SpeedGraphModel, TopValueOfZeroDrawsFullBarsForAnySpeed) {
    CSpeedGraphModel m;
    m.Init(10, 30);
    EXPECT_DOUBLE_EQ(m.TopValue(), 0.0);
    m.AddValue(1);
    m.AddValue(0);
    // With a top value of 0, a nonzero sample draws height + 1 = 31 and a zero sample draws
    // nothing.
    EXPECT_EQ(m.BarHeight(4), 31);
    EXPECT_EQ(m.BarHeight(3), 0);
    EXPECT_EQ(m.Caption(), QStringLiteral(" 0.0 kB/s"));
}

TEST(SpeedGraphModel, GridLinesAndPhase) {
    CSpeedGraphModel m;
    m.Init(25, 21);
    EXPECT_EQ(m.VerticalLines(), (std::vector<int>{0, 10, 20}));
    // Rows are counted up from the bottom in steps of 10: 19, 9 and -1 for a height of 21.
    EXPECT_EQ(m.HorizontalLines(), (std::vector<int>{19, 9, -1}));
    m.AdvancePhase(); // 0 - 1 is below 0: back to 10
    EXPECT_EQ(m.PhaseX(), 10);
    EXPECT_EQ(m.VerticalLines(), (std::vector<int>{10, 20, 30}));
    m.AdvancePhase();
    EXPECT_EQ(m.PhaseX(), 9);
    for (int i = 0; i < 9; ++i)
        m.AdvancePhase();
    // Ten steps down from 10 reach 0.
    EXPECT_EQ(m.PhaseX(), 0);
    EXPECT_EQ(m.PhaseY(), 0);
}

TEST(SpeedGraphModel, GradientGreenAtTopRedAtBottom) {
    EXPECT_EQ(CSpeedGraphModel::GradientColor(0, 50), qRgb(0, 255, 64));
    // Red rises as y * 255 / height, green falls by the same amount, and blue stays at 64. For
    // example, y = 25 gives 127.5, truncated to 127, and green 128.
    EXPECT_EQ(CSpeedGraphModel::GradientColor(25, 50), qRgb(127, 128, 64));
    EXPECT_EQ(CSpeedGraphModel::GradientColor(49, 50), qRgb(249, 6, 64));
}

TEST(SpeedGraphModel, HugeMaximumWrapsAsA32BitProduct) {
    CSpeedGraphModel m;
    m.Init(10, 10);
    m.SetTitleAndMax(QStringLiteral("x"), 4194304u); // * 1024 = 2^32, which wraps to 0
    EXPECT_DOUBLE_EQ(m.TopValue(), 0.0);
}

} // namespace
} // namespace velodar
