// The notifier's states under a fake clock: the whole show, stay and hide,
// a second show while out, the pointer resting on it, the close box while
// coming out and while out, the text click and click code 0.

#include "ui/popups/NotifierMotion.h"

#include <gtest/gtest.h>

#include "tests/ui/popups/FakePopupEnvironment.h"

using namespace velodar;
using velodar::test::FakePopupEnvironment;
using velodar::test::RunTo;

namespace {

// Each test drives one notifier motion by hand through the fake environment. The skin is 170 x 110
// on a 1024 x 768 screen. The available area ends at 738, so a 30 px panel lies along the bottom.
class NotifierMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        motion.SetSkinSize(170, 110);
        motion.SetScreen({0, 0, 1024, 768}, {0, 0, 1024, 738});
        // The text rectangle covers x 12 to 158 and y 30 to 97, as the click cases below show with
        // their inside and one-past-the-edge points.
        motion.SetTextRect({12, 30, 147, 68});
    }
    // Sets the fake clock to t and lets the motion run every step that is due by then, in a single
    // call.
    void Run(std::int64_t t) { RunTo(motion, env, t); }

    FakePopupEnvironment env;
    // Declared after env: members are built in declaration order, so env already exists when the
    // motion is given it.
    CNotifierMotion motion{env};
};

// Along the bottom: 28 steps of 20 ms out (done at 560 ms), 7000 ms stay,
// 10 steps of 20 ms back.
constexpr std::int64_t kOut = 560;
// The stay timer's period once fully out. The way back is 10 steps of 20 ms.
constexpr std::int64_t kStay = 7000;
constexpr std::int64_t kBack = 200;

TEST_F(NotifierMotionTest, ComesOutStaysAndGoesBackOnTime) {
    motion.Show("\n안녕", 5);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
    EXPECT_TRUE(motion.Visible());
    // Shown but still hidden: zero height at the panel's top edge, with x = 1024 − 5 − 170 = 849.
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 738, 170, 0}));
    EXPECT_TRUE(motion.TimerActive(CSlideMotion::kAppearTimer));
    EXPECT_EQ(motion.TimerPeriod(CSlideMotion::kAppearTimer), 20);

    Run(20);
    EXPECT_EQ(motion.State(), CSlideMotion::kAppearing);
    // SlideTiming(500, 10, 110) gives steps of 4 px every 20 ms, so the first step leaves 4 px
    // out.
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 734, 170, 4}));
    Run(kOut - 1);
    EXPECT_EQ(motion.State(), CSlideMotion::kAppearing);
    // 110 / 4 is 27.5, so the 28th step, at 28 × 20 = 560 ms, is cut to the skin's height. That
    // gives 738 − 110 = 628.
    Run(kOut);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 628, 170, 110}));
    EXPECT_FALSE(motion.TimerActive(CSlideMotion::kAppearTimer));
    EXPECT_EQ(motion.TimerPeriod(CSlideMotion::kStayTimer), kStay);

    // The stay ends at 7560 and the first step back follows 20 ms later. Going back uses
    // SlideTiming(200, 10, 110): 11 px every 20 ms, so 10 steps.
    Run(kOut + kStay + 20);
    EXPECT_EQ(motion.State(), CSlideMotion::kHiding);
    EXPECT_FALSE(motion.TimerActive(CSlideMotion::kStayTimer));
    Run(kOut + kStay + kBack - 1);
    EXPECT_TRUE(motion.Visible());
    Run(kOut + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
    EXPECT_FALSE(motion.Visible());
    EXPECT_EQ(motion.Rect(), CPopupRect{});
    EXPECT_FALSE(motion.AnyTimerActive());
}

// A single Advance after a jump of 7760 ms must run every due out, stay and back step in order.
TEST_F(NotifierMotionTest, OneLargeJumpOfTheClockEndsWhereSmallStepsDo) {
    motion.Show("x", 2);
    Run(kOut + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
    EXPECT_FALSE(motion.AnyTimerActive());
}

// Without the restart, the popup would go back at 7560 ms. Restarted at 5000, it stays until
// 12000.
TEST_F(NotifierMotionTest, ASecondShowWhileOutRestartsTheFullStay) {
    motion.Show("first", 5);
    Run(5000);
    ASSERT_EQ(motion.State(), CSlideMotion::kShown);
    motion.Show("second", 2);
    EXPECT_EQ(motion.Text(), "second");
    EXPECT_EQ(motion.ClickCode(), 2);
    Run(5000 + kStay - 1);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 628, 170, 110}));
    EXPECT_FALSE(motion.TimerActive(CSlideMotion::kHideTimer));
    Run(5000 + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

// While coming out, the slide keeps its own pace and still ends at 560 ms.
TEST_F(NotifierMotionTest, AShowWhileComingOutOnlyChangesTheText) {
    motion.Show("first", 5);
    Run(100);
    motion.Show("second", 5);
    EXPECT_EQ(motion.State(), CSlideMotion::kAppearing);
    EXPECT_EQ(motion.Text(), "second");
    Run(kOut);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
}

// At 7620 it has taken three steps back. The new Show puts the full rectangle up at once and swaps
// the hide timer for the stay timer. The state is left reading kHiding.
TEST_F(NotifierMotionTest, AShowWhileGoingBackPutsItOutAtOnceForAFullStay) {
    motion.Show("first", 5);
    const std::int64_t hiding = kOut + kStay + 60;
    Run(hiding);
    ASSERT_EQ(motion.State(), CSlideMotion::kHiding);
    motion.Show("again", 5);
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 628, 170, 110}));
    EXPECT_FALSE(motion.TimerActive(CSlideMotion::kHideTimer));
    EXPECT_TRUE(motion.TimerActive(CSlideMotion::kStayTimer));
    EXPECT_EQ(motion.State(), CSlideMotion::kHiding);
    // The stay counts from the moment of that Show, so the popup is gone 7000 + 200 ms later.
    Run(hiding + kStay - 1);
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 628, 170, 110}));
    Run(hiding + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

// Hovering stops the stay timer, so even 60 s later the popup is still out.
TEST_F(NotifierMotionTest, ThePointerRestingOnItHoldsItAndLeavingRestartsTheStay) {
    motion.Show("x", 5);
    Run(3000);
    // (50, 50) lies inside the text rectangle, which is what makes the text hot and the cursor a
    // hand.
    motion.MouseHover({50, 50});
    EXPECT_TRUE(motion.MouseOver());
    EXPECT_TRUE(motion.TextHot());
    EXPECT_TRUE(motion.HandCursor());
    EXPECT_FALSE(motion.TimerActive(CSlideMotion::kStayTimer));
    Run(60000);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    // Off the text but still on the popup: no hand, not hot.
    motion.MouseHover({5, 5});
    EXPECT_FALSE(motion.TextHot());
    EXPECT_FALSE(motion.HandCursor());
    // Leaving restarts a full 7000 ms stay from 60000, so the popup is gone by 67200.
    motion.MouseLeave();
    EXPECT_FALSE(motion.MouseOver());
    EXPECT_EQ(motion.TimerPeriod(CSlideMotion::kStayTimer), kStay);
    Run(60000 + kStay - 1);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    Run(60000 + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

// Both rounds share one motion. Each round measures from the clock's current value, so the second
// starts after the first has gone back.
TEST_F(NotifierMotionTest, TheCloseBoxSendsItBackWhileComingOutAndWhileOut) {
    for (const std::int64_t at : {std::int64_t{100}, std::int64_t{3000}}) {
        SCOPED_TRACE(at);
        const std::int64_t start = env.now;
        motion.Show("x", 2);
        Run(start + at);
        ASSERT_NE(motion.State(), CSlideMotion::kHidden);
        // The close box is no text: no click code.
        EXPECT_EQ(motion.MouseRelease({158, 10}), 0);
        EXPECT_EQ(motion.State(), CSlideMotion::kHiding);
        EXPECT_FALSE(motion.TimerActive(CSlideMotion::kAppearTimer));
        EXPECT_FALSE(motion.TimerActive(CSlideMotion::kStayTimer));
        EXPECT_TRUE(motion.TimerActive(CSlideMotion::kHideTimer));
        Run(start + at + kBack);
        EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
        EXPECT_FALSE(motion.AnyTimerActive());
        // After the close box, the click code reads 1, not the 2 that was passed to Show.
        EXPECT_EQ(motion.ClickCode(), 1);
    }
}

// The first four close-box rows, together with the (158, 5) and (158, 14) rows, probe one pixel
// beyond each edge. The text rows check its corners and the points just past them.
TEST_F(NotifierMotionTest, TheCloseBoxEdgesAndTheTextGiveTheirClicks) {
    struct Case {
        CPopupPoint p;
        bool close;
        bool text;
    };
    const Case cases[] = {
        {{155, 6}, true, false},  {{162, 13}, true, false}, {{154, 10}, false, false}, {{163, 10}, false, false},
        {{158, 5}, false, false}, {{158, 14}, false, false}, {{12, 30}, false, true},   {{158, 97}, false, true},
        {{159, 50}, false, false}, {{50, 98}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        // Hide first, so each case starts a fresh slide from hidden and is fully out kOut later.
        motion.Hide();
        motion.Show("x", 2);
        Run(env.now + kOut);
        ASSERT_EQ(motion.State(), CSlideMotion::kShown);
        // A release on the text returns the code given to Show. Anywhere else it returns 0.
        EXPECT_EQ(motion.MouseRelease(c.p), c.text ? 2 : 0);
        EXPECT_EQ(motion.State(), c.close ? CSlideMotion::kHiding : CSlideMotion::kShown);
    }
}

// Code 0 is ignored: nothing appears and the text stays empty. On a shown popup, the text, the
// code and the running stay timer are all left alone.
TEST_F(NotifierMotionTest, ClickCodeZeroDoesNothing) {
    motion.Show("x", 0);
    EXPECT_FALSE(motion.Visible());
    EXPECT_FALSE(motion.AnyTimerActive());
    EXPECT_EQ(motion.Text(), "");
    motion.Show("shown", 2);
    Run(3000);
    motion.Show("other", 0);
    EXPECT_EQ(motion.Text(), "shown");
    EXPECT_EQ(motion.ClickCode(), 2);
    // The stay was not restarted.
    Run(kOut + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

TEST_F(NotifierMotionTest, WithoutAutoHideItStaysUntilTheCloseBox) {
    // With auto-hide off, no stay timer starts, so nothing is left running once the popup is out.
    motion.Show("x", 2, false);
    Run(kOut + kStay + 60000);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_FALSE(motion.AnyTimerActive());
    // Cleared, it stays cleared for the next show.
    motion.Show("y", 2, true);
    EXPECT_FALSE(motion.AutoHide());
    motion.MouseRelease({158, 10});
    EXPECT_TRUE(motion.AutoHide());
    Run(env.now + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

// With a zero-size skin the distance is 0. Each slide becomes one step lasting its whole time,
// with a 0 px increment, so nothing is divided by zero.
TEST_F(NotifierMotionTest, ASkinOfNoSizeComesOutAndGoesBackInOneStepEach) {
    motion.SetSkinSize(0, 0);
    motion.Show("x", 5);
    EXPECT_EQ(motion.ShowTiming(), (CSlideTiming{1, 500, 0}));
    EXPECT_EQ(motion.HideTiming(), (CSlideTiming{1, 200, 0}));
    Run(500);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    Run(500 + kStay + 200);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
    EXPECT_FALSE(motion.AnyTimerActive());
}

// The cases cover Hide just after Show, while coming out, while out, and three steps into going
// back.
TEST_F(NotifierMotionTest, HideStopsEveryTimerFromEveryState) {
    for (const std::int64_t at : {std::int64_t{0}, std::int64_t{100}, std::int64_t{3000}, kOut + kStay + 60}) {
        SCOPED_TRACE(at);
        const std::int64_t start = env.now;
        motion.Show("x", 2);
        Run(start + at);
        // A show while going back leaves the stay and hide states mixed.
        if (motion.State() == CSlideMotion::kHiding)
            motion.Show("x", 2);
        motion.Hide();
        EXPECT_FALSE(motion.AnyTimerActive());
        EXPECT_FALSE(motion.Visible());
        EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
        // No step is left scheduled after Hide.
        EXPECT_FALSE(motion.NextDueMs().has_value());
    }
}

} // namespace
