// The status popup's states under a fake clock: its show, stay and hide
// times, a show while out or going back, the pointer resting on it, the
// link, the close box (after which no timer is left) and its texts.

#include "ui/popups/StatusPopupMotion.h"

#include <gtest/gtest.h>

#include "tests/ui/popups/FakePopupEnvironment.h"

using namespace velodar;
using velodar::test::FakePopupEnvironment;
using velodar::test::RunTo;

namespace {

// The fixture gives the popup a 170x110 skin on a 1024x768 screen whose work area ends at y 738,
// so a shown popup sits 5 px in from the right edge (1024 - 170 - 5 = 849) and rests on the work
// area's bottom (738 - 110 = 628).
class StatusPopupMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        motion.SetSkinSize(170, 110);
        motion.SetScreen({0, 0, 1024, 768}, {0, 0, 1024, 738});
    }
    // Run takes an absolute time on the fake clock, not a delay, so tests that repeat add env.now
    // or a saved start.
    void Run(std::int64_t t) { RunTo(motion, env, t); }

    FakePopupEnvironment env;
    CStatusPopupMotion motion{env};
};

// 28 steps of 20 ms out (560 ms), 3000 ms stay, 22 steps of 20 ms back.
constexpr std::int64_t kOut = 560;
constexpr std::int64_t kStay = 3000;
// Hiding removes 5 px a step (HideTiming's last field), so 110 px takes 22 steps of 20 ms.
constexpr std::int64_t kBack = 440;
const CPopupRect kShown{849, 628, 170, 110};

TEST_F(StatusPopupMotionTest, ComesOutStaysAndGoesBackOnTime) {
    motion.Show();
    EXPECT_TRUE(motion.Visible());
    // Showing starts with zero height at the work area's bottom edge and grows upward.
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 738, 170, 0}));
    EXPECT_EQ(motion.HideTiming(), (CSlideTiming{20, 20, 5}));
    Run(kOut);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_EQ(motion.Rect(), kShown);
    // One millisecond before the full out, stay and back time it is still hiding; at that time it
    // is hidden with no timer left.
    Run(kOut + kStay + kBack - 1);
    EXPECT_EQ(motion.State(), CSlideMotion::kHiding);
    Run(kOut + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
    EXPECT_FALSE(motion.Visible());
    EXPECT_FALSE(motion.AnyTimerActive());
}

TEST_F(StatusPopupMotionTest, AShowWhileOutDoesNotRestartTheStay) {
    motion.Show();
    Run(2000);
    // A second Show at 2000 ms keeps the first stay, so it is hidden by the same time as in the
    // test above.
    motion.Show();
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    Run(kOut + kStay + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

TEST_F(StatusPopupMotionTest, AShowWhileGoingBackComesOutAgainFromWhereItIs) {
    motion.Show();
    Run(kOut + kStay + 100); // five steps back
    ASSERT_EQ(motion.State(), CSlideMotion::kHiding);
    const CPopupRect there = motion.Rect();
    // 100 ms into hiding is five steps of 5 px, leaving a height of 85.
    EXPECT_EQ(there.height, 110 - 25);
    motion.Show();
    EXPECT_FALSE(motion.TimerActive(CSlideMotion::kHideTimer));
    EXPECT_EQ(motion.Rect(), there);
    Run(kOut + kStay + 120);
    EXPECT_EQ(motion.State(), CSlideMotion::kAppearing);
    // Coming out again grows 4 px a step from 85; the 25 px left need 7 steps, since 6 steps reach
    // only 109.
    EXPECT_EQ(motion.Rect().height, 110 - 25 + 4);
    Run(kOut + kStay + 100 + 7 * 20);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_EQ(motion.Rect(), kShown);
}

TEST_F(StatusPopupMotionTest, UnderTheRestingPointerItLooksAgainEverySecond) {
    motion.Show();
    Run(kOut);
    env.cursor = {900, 700};
    // The pointer at (900, 700) lies inside the shown rect (x 849 to 1018, y 628 to 737), so the
    // popup stays out for 30 s.
    Run(30000);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_EQ(motion.Rect(), kShown);
    EXPECT_TRUE(motion.TimerActive(CSlideMotion::kStayTimer) || motion.TimerActive(CSlideMotion::kHideTimer));
    // On its edge is not inside.
    env.cursor = {849, 700};
    // The time allowed covers the one-second recheck before hiding starts and its 440 ms back.
    Run(30000 + 1000 + 400 + kBack);
    EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
}

TEST_F(StatusPopupMotionTest, TheCloseBoxHidesAtOnceAndLeavesNoTimer) {
    // The close box is tried while coming out, while fully out and while hiding; each round starts
    // at the clock's current time.
    for (const std::int64_t at : {std::int64_t{100}, std::int64_t{2000}, kOut + kStay + 100}) {
        SCOPED_TRACE(at);
        const std::int64_t start = env.now;
        motion.Show();
        Run(start + at);
        ASSERT_NE(motion.State(), CSlideMotion::kHidden);
        // MouseRelease takes popup-local coordinates; the close box reports no click.
        EXPECT_EQ(motion.MouseRelease({158, 10}), CStatusPopupMotion::EClick::None);
        EXPECT_EQ(motion.State(), CSlideMotion::kHidden);
        EXPECT_FALSE(motion.Visible());
        EXPECT_EQ(motion.Rect(), CPopupRect{});
        EXPECT_FALSE(motion.AnyTimerActive());
        EXPECT_FALSE(motion.NextDueMs().has_value());
        Run(start + at + 60000);
        EXPECT_FALSE(motion.Visible());
    }
}

TEST_F(StatusPopupMotionTest, TheLinkTheCloseBoxAndTheRestOfThePopup) {
    using E = CStatusPopupMotion::EClick;
    struct Case {
        CPopupPoint p;
        E click;
    };
    // The link covers x 31 to 149 and y 89 to 101; the points just outside it are Body. The close
    // box holds (155, 6) and (162, 13) but not (154, 10).
    const Case cases[] = {
        {{31, 89}, E::Link},  {{149, 101}, E::Link}, {{30, 95}, E::Body},  {{150, 95}, E::Body},
        {{100, 88}, E::Body}, {{100, 102}, E::Body}, {{155, 6}, E::None},  {{162, 13}, E::None},
        {{154, 10}, E::Body}, {{5, 5}, E::Body},     {{100, 50}, E::Body},
    };
    for (const auto& c : cases) {
        motion.Show();
        Run(env.now + kOut);
        EXPECT_EQ(motion.MouseRelease(c.p), c.click) << c.p.x << "," << c.p.y;
    }
}

TEST_F(StatusPopupMotionTest, TheLinkIsHotOnlyUnderThePointerAndTheStayRunsOn) {
    motion.Show();
    Run(kOut);
    motion.MouseMove({100, 95});
    motion.MouseHover({100, 95});
    EXPECT_TRUE(motion.LinkHot());
    // A hot link does not pause the stay timer.
    EXPECT_TRUE(motion.TimerActive(CSlideMotion::kStayTimer));
    motion.MouseMove({100, 50});
    EXPECT_FALSE(motion.LinkHot());
    motion.MouseHover({100, 95});
    motion.MouseLeave();
    EXPECT_FALSE(motion.LinkHot());
}

TEST(StatusPopupTextsTest, NotConnectedAndConnectedLines) {
    using L = std::array<std::string, 3>;
    // Not connected, the counts and rates are ignored and every line shows zeros.
    EXPECT_EQ(CStatusPopupMotion::StatusLines(false, 3, 40, 2, 10),
              (L{"연결 되지 않았음", "0개 보내는중(0kb/s)", "0개 받는중(0kb/s)"}));
    EXPECT_EQ(CStatusPopupMotion::StatusLines(true, 0, 0, 0, 0),
              (L{"서버와 연결 되었음", "0개 보내는중(0kb/s)", "0개 받는중(0kb/s)"}));
    EXPECT_EQ(CStatusPopupMotion::StatusLines(true, 3, 1250, 12, 7),
              (L{"서버와 연결 되었음", "3개 보내는중(1250kb/s)", "12개 받는중(7kb/s)"}));
    FakePopupEnvironment env;
    CStatusPopupMotion fresh(env);
    // A new popup starts with the not-connected zero lines.
    EXPECT_EQ(fresh.Lines(), CStatusPopupMotion::StatusLines(false, 0, 0, 0, 0));
}

} // namespace
