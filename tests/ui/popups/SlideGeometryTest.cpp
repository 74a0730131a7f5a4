// Where the popups come out for each edge of the desktop's panel, the step
// arithmetic of a slide (with a missing skin too), and how many steps a
// slide takes to its shown rectangle and back.

#include "ui/popups/SlideGeometry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/popups/FakePopupEnvironment.h"
#include "ui/popups/NotifierMotion.h"
#include "ui/popups/StatusPopupMotion.h"

using namespace velodar;

namespace {

const CPopupRect kScreen{0, 0, 1024, 768};

struct PlacementCase {
    const char* name;
    CPopupRect available;
    CPanelRect panel;
    EPlacement placement;
    CPopupRect start;
    CPopupRect shown;
    int appearSteps; // until fully out
    int hideSteps;   // until gone
};

// The notifier's skin of 170 x 110 on a screen of 1024 x 768.
const PlacementCase kPlacements[] = {
    {"bottom", {0, 0, 1024, 738}, {0, 738, 1024, 768}, kPlaceBottom, {849, 738, 170, 0}, {849, 628, 170, 110}, 28,
     10},
    {"top", {0, 30, 1024, 738}, {0, 0, 1024, 30}, kPlaceTop, {854, 30, 170, 0}, {854, 30, 170, 110}, 28, 10},
    {"left", {40, 0, 984, 768}, {0, 0, 40, 768}, kPlaceLeft, {40, 658, 0, 110}, {40, 658, 170, 110}, 29, 10},
    {"right", {0, 0, 984, 768}, {984, 0, 1024, 768}, kPlaceRight, {984, 658, 0, 110}, {814, 658, 170, 110}, 29, 10},
    // No panel: up from the screen's bottom edge.
    {"none", {0, 0, 1024, 768}, {0, 768, 1024, 768}, kPlaceBottom, {849, 768, 170, 0}, {849, 658, 170, 110}, 28,
     10},
};

TEST(SlideGeometryTest, EachPanelEdgeGivesItsStartStepsAndShownRectangle) {
    for (const auto& c : kPlacements) {
        SCOPED_TRACE(c.name);
        const CPanelRect panel = PanelRect(kScreen, c.available);
        EXPECT_EQ(panel, c.panel);
        const CPlacement where = FindPlacement(panel, kScreen, 5, 170, 110);
        EXPECT_EQ(where.placement, c.placement);
        const bool alongWidth = c.placement == kPlaceTop || c.placement == kPlaceBottom;
        EXPECT_EQ(where.distance, alongWidth ? 110 : 170);
        EXPECT_EQ(StartRect(where.placement, panel, 170, 110), c.start);
        EXPECT_EQ(ShownRect(where.placement, panel, 170, 110), c.shown);

        const CSlideTiming out = SlideTiming(500, 10, where.distance);
        const CSlideTiming back = SlideTiming(200, 10, where.distance);
        CPopupRect rect = c.start;
        int steps = 1;
        while (!AppearStep(where.placement, rect, out.increment, 170, 110) && steps < 1000)
            ++steps;
        EXPECT_EQ(steps, c.appearSteps);
        // The last step stops at the skin's size: exactly the shown rectangle.
        EXPECT_EQ(rect, c.shown);
        steps = 1;
        while (!HideStep(where.placement, rect, back.increment) && steps < 1000)
            ++steps;
        EXPECT_EQ(steps, c.hideSteps);
    }
}

TEST(SlideGeometryTest, StepArithmeticIncludingAMissingSkin) {
    struct Case {
        int time, step, distance;
        CSlideTiming timing;
    };
    const Case cases[] = {
        {500, 10, 110, {25, 20, 4}},  // the notifier out, along the bottom
        {200, 10, 110, {10, 20, 11}}, // the notifier back
        {400, 10, 110, {20, 20, 5}},  // the status popup back
        {500, 10, 170, {25, 20, 6}},  // out from a side panel
        {500, 10, 7, {7, 71, 1}},     // fewer pixels than steps
        // A missing skin slides no distance: one step, no division by zero.
        {500, 10, 0, {1, 500, 0}},
        {200, 10, 0, {1, 200, 0}},
        {500, 0, 110, {110, 4, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlideTiming(c.time, c.step, c.distance), c.timing) << c.time << " " << c.step << " " << c.distance;
}

TEST(SlideGeometryTest, ASkinOfNoSizeIsOutAndBackInOneStepEach) {
    for (EPlacement edge : {kPlaceLeft, kPlaceTop, kPlaceRight, kPlaceBottom}) {
        const CPanelRect panel{0, 738, 1024, 768};
        CPopupRect rect = StartRect(edge, panel, 0, 0);
        EXPECT_TRUE(AppearStep(edge, rect, SlideTiming(500, 10, 0).increment, 0, 0)) << edge;
        EXPECT_TRUE(HideStep(edge, rect, SlideTiming(200, 10, 0).increment)) << edge;
    }
}

TEST(SlideGeometryTest, TheToleranceDecidesWhetherAPanelSpansTheScreen) {
    // A bottom panel 10 px short of each end: a side panel for the notifier's
    // 5 px, the bottom one for the status popup's 20 px.
    const CPanelRect panel{10, 738, 1014, 768};
    const CPlacement notifier = FindPlacement(panel, kScreen, CNotifierMotion::kTimes.tolerance, 170, 110);
    EXPECT_EQ(notifier.placement, kPlaceRight);
    EXPECT_EQ(notifier.distance, 170);
    const CPlacement status = FindPlacement(panel, kScreen, CStatusPopupMotion::kTimes.tolerance, 170, 110);
    EXPECT_EQ(status.placement, kPlaceBottom);
    EXPECT_EQ(status.distance, 110);
    // Several panels: the bottom one counts; a second screen keeps its origin.
    EXPECT_EQ(PanelRect(kScreen, {40, 30, 984, 708}), (CPanelRect{0, 738, 1024, 768}));
    EXPECT_EQ(PanelRect({1024, 0, 800, 600}, {1024, 24, 800, 576}), (CPanelRect{1024, 0, 1824, 24}));
    EXPECT_EQ(FindPlacement({1024, 0, 1824, 24}, {1024, 0, 800, 600}, 5, 170, 110).placement, kPlaceTop);
}

// With the tray icon's place known, the popup never lies on it: a panel
// that covers the icon keeps the popup beside it as before; a panel that
// reserves no room (or the icon standing elsewhere) gives way to a band
// along the edge nearest the icon. Unknown: above the panel as ever.
TEST(SlideGeometryTest, PopupsComeOutBesideTheTrayIconAndNeverOnIt) {
    struct Case {
        const char* name;
        CPopupRect available;
        CPopupRect tray; // empty: not known
        EPlacement placement;
        CPopupRect shown;
    };
    const Case cases[] = {
        // Panels that reserve their room and hold the icon.
        {"bottom panel", {0, 0, 1024, 738}, {990, 742, 24, 24}, kPlaceBottom, {849, 628, 170, 110}},
        {"top panel", {0, 30, 1024, 738}, {990, 3, 24, 24}, kPlaceTop, {854, 30, 170, 110}},
        {"left panel", {40, 0, 984, 768}, {8, 730, 24, 24}, kPlaceLeft, {40, 658, 170, 110}},
        {"right panel", {0, 0, 984, 768}, {992, 730, 24, 24}, kPlaceRight, {814, 658, 170, 110}},
        // Panels that reserve nothing: the icon's own row or column.
        {"bottom, no room", {0, 0, 1024, 768}, {995, 744, 24, 24}, kPlaceBottom, {849, 634, 170, 110}},
        {"top, no room", {0, 0, 1024, 768}, {995, 0, 24, 24}, kPlaceTop, {854, 24, 170, 110}},
        {"left, no room", {0, 0, 1024, 768}, {0, 700, 24, 24}, kPlaceLeft, {24, 658, 170, 110}},
        {"right, no room", {0, 0, 1024, 768}, {1000, 700, 24, 24}, kPlaceRight, {830, 658, 170, 110}},
        // A bottom panel with its room, the icon in a second one at the top.
        {"icon elsewhere", {0, 0, 1024, 738}, {995, 0, 24, 24}, kPlaceTop, {854, 24, 170, 110}},
        // Not known: above the panel, or up from the bottom edge.
        {"unknown, bottom panel", {0, 0, 1024, 738}, {}, kPlaceBottom, {849, 628, 170, 110}},
        {"unknown, no panel", {0, 0, 1024, 768}, {}, kPlaceBottom, {849, 658, 170, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPanelRect panel = PanelBesideTray(PanelRect(kScreen, c.available), kScreen, c.tray);
        const CPlacement where = FindPlacement(panel, kScreen, 5, 170, 110);
        EXPECT_EQ(where.placement, c.placement);
        const CPopupRect shown = ShownRect(where.placement, panel, 170, 110);
        EXPECT_EQ(shown, c.shown);
        const bool apart = shown.x + shown.width <= c.tray.x || c.tray.x + c.tray.width <= shown.x ||
                           shown.y + shown.height <= c.tray.y || c.tray.y + c.tray.height <= shown.y;
        EXPECT_TRUE(apart) << "the popup lies on the tray icon";
        // The start rectangle lies in the same place, of no width or height.
        const CPopupRect start = StartRect(where.placement, panel, 170, 110);
        EXPECT_TRUE(start.width == 0 || start.height == 0);
    }
}

// The motion takes the icon's place with the screen: the notifier's shown
// rectangle follows it.
TEST(SlideGeometryTest, TheMotionPlacesThePopupBesideTheIconItWasGiven) {
    test::FakePopupEnvironment env;
    CNotifierMotion motion(env);
    motion.SetSkinSize(170, 110);
    motion.SetScreen(kScreen, kScreen, {995, 744, 24, 24});
    motion.Show("\n\n안녕", 2);
    EXPECT_EQ(motion.Panel(), (CPanelRect{0, 744, 1024, 768}));
    test::RunTo(motion, env, 700);
    EXPECT_EQ(motion.State(), CSlideMotion::kShown);
    EXPECT_EQ(motion.Rect(), (CPopupRect{849, 634, 170, 110}));
}

} // namespace
