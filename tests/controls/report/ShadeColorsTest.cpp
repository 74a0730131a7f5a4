/*
 * Tests the colour arithmetic and bevel geometry of CShadeColors. The cases cover single-step
 * lightening and darkening, the shades derived from one base colour, the middle shadow between two
 * colours, and the width of the filled part of a range. They also check which colour role each
 * pixel of a bevelled bar receives. The bevel tests rasterise the rectangles that BevelStrokes
 * returns into a pixel map, where a later stroke overwrites an earlier one as in paint order, and
 * an unstroked pixel reads as kFill.
 */
#include "controls/report/ShadeColors.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace velodar {
namespace {

TEST(ShadeColors, LightenAndDarkenStepEachChannelWithinRange) {
    // Each channel moves by 51 only if the result stays within 0..255; otherwise it is left alone.
    // For example, 205 + 51 = 256 keeps 205, 50 - 51 = -1 keeps 50, and 51 - 51 = 0.
    struct Case {
        QRgb in, lighter, darker;
    } cases[] = {
        {qRgb(100, 150, 255), qRgb(151, 201, 255), qRgb(49, 99, 204)},
        {qRgb(204, 205, 0), qRgb(255, 205, 51), qRgb(153, 154, 0)},
        {qRgb(50, 51, 52), qRgb(101, 102, 103), qRgb(50, 0, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CShadeColors::Lighten(c.in), c.lighter);
        EXPECT_EQ(CShadeColors::Darken(c.in), c.darker);
    }
}

TEST(ShadeColors, ShadesOfTheSearchPageColour) {
    // Light 2, light 3 and dark 2 are further steps from light 1 and dark 1. Lightening (202, 252,
    // 255) gives (253, 252, 255) because 252 + 51 would pass 255, and darkening (49, 99, 204)
    // keeps red at 49. The middle shadow lies halfway between the two greys, at 96.
    CShadeColors c(qRgb(100, 150, 255), qRgb(64, 64, 64), qRgb(128, 128, 128));
    EXPECT_EQ(c.Color(CShadeColors::kLight1), qRgb(151, 201, 255));
    EXPECT_EQ(c.Color(CShadeColors::kLight2), qRgb(202, 252, 255));
    EXPECT_EQ(c.Color(CShadeColors::kLight3), qRgb(253, 252, 255));
    EXPECT_EQ(c.Color(CShadeColors::kDark1), qRgb(49, 99, 204));
    EXPECT_EQ(c.Color(CShadeColors::kDark2), qRgb(49, 48, 153));
    EXPECT_EQ(c.Color(CShadeColors::kMiddleShadow), qRgb(96, 96, 96));
}

TEST(ShadeColors, MiddleShadowHalvesTowardZero) {
    // 128 + (63 - 128) / 2 = 128 - 32 = 96; 10 + (13 - 10) / 2 = 11; 200 + (255 - 200) / 2 = 227
    EXPECT_EQ(CShadeColors::MiddleShadow(qRgb(128, 10, 200), qRgb(63, 13, 255)), qRgb(96, 11, 227));
}

TEST(ShadeColors, FilledWidth) {
    // FilledWidth maps the value's place in the min..max range onto the width and truncates the
    // result.
    EXPECT_EQ(CShadeColors::FilledWidth(0, 0, 100, 200), 0);
    EXPECT_EQ(CShadeColors::FilledWidth(100, 0, 100, 200), 200);
    EXPECT_EQ(CShadeColors::FilledWidth(33, 0, 100, 50), 16); // 16.5 truncated
    EXPECT_EQ(CShadeColors::FilledWidth(15, 10, 20, 7), 3);  // 3.5 truncated
    // An empty range gives 0.
    EXPECT_EQ(CShadeColors::FilledWidth(5, 5, 5, 100), 0);
}

// Rasterises the strokes: the last one drawn decides each pixel.
std::map<std::pair<int, int>, CShadeColors::Role> Raster(int l, int t, int r, int b) {
    // Keyed by (x, y). QRect's right and bottom are inclusive, so each stroke covers exactly its
    // pixels.
    std::map<std::pair<int, int>, CShadeColors::Role> px;
    for (const auto& s : CShadeColors::BevelStrokes(l, t, r, b))
        for (int y = s.rect.top(); y <= s.rect.bottom(); ++y)
            for (int x = s.rect.left(); x <= s.rect.right(); ++x)
                px[{x, y}] = s.role;
    return px;
}

constexpr CShadeColors::Role kFill = CShadeColors::kRoleCount; // not stroked: the light 3 fill shows

CShadeColors::Role At(const std::map<std::pair<int, int>, CShadeColors::Role>& px, int x, int y) {
    auto it = px.find({x, y});
    return it == px.end() ? kFill : it->second;
}

TEST(ShadeColors, BevelStrokesOfATallBar) {
    // A filled part from x 0 to 20 and y 0 to 12 (both exclusive).
    const auto px = Raster(0, 0, 20, 12);
    using R = CShadeColors;
    // The role expected at one pixel of the bar.
    struct Want {
        int x, y;
        CShadeColors::Role role;
    } wants[] = {
        {0, 0, R::kBase},   {1, 0, R::kBase},    {2, 0, R::kDark1},  {19, 0, R::kDark1}, // top row
        {0, 5, R::kBase},   {0, 11, R::kBase},                                           // left edge
        {1, 1, R::kLight1}, {1, 2, R::kLight2},  {1, 3, kFill},      {1, 8, R::kLight2}, // column l+1
        {1, 9, R::kLight1}, {1, 10, R::kBase},   {1, 11, R::kDark1},
        {2, 1, R::kBase},   {18, 1, R::kBase},   {19, 1, R::kDark2},                     // row t+1
        {2, 2, R::kLight1}, {17, 2, R::kLight1}, {18, 2, R::kDark1},                     // row t+2
        {2, 3, R::kLight2}, {17, 3, R::kLight2}, {17, 4, R::kLight2}, {17, 7, R::kLight2},
        {10, 5, kFill},     {16, 5, kFill},      {17, 5, R::kLight2},
        {5, 7, R::kLight2}, {5, 8, R::kLight1},  {17, 8, R::kLight1}, {5, 9, R::kBase},  // rows b-5 .. b-3
        {5, 10, R::kDark1}, {18, 10, R::kDark1}, {18, 5, R::kDark1},                     // row b-2, column r-2
        {5, 11, R::kDark2}, {18, 11, R::kDark2}, {19, 11, R::kDark2}, {19, 6, R::kDark2},
        {20, 0, R::kMiddleShadow}, {20, 11, R::kMiddleShadow}, {20, 12, kFill},          // on and beyond the right edge
        {21, 0, R::kShadow},       {21, 11, R::kShadow},
    };
    // x = 20, one past the bar, gets the middle shadow and x = 21 the shadow, but only within the
    // bar's rows: (20, 12) is not stroked.
    for (const Want& w : wants)
        EXPECT_EQ(At(px, w.x, w.y), w.role) << "pixel " << w.x << "," << w.y;
}

TEST(ShadeColors, FourPixelBarLastStrokeWins) {
    // On a bar 4 pixels high the strokes overlap; the last one drawn decides.
    const auto px = Raster(0, 0, 10, 4);
    using R = CShadeColors;
    struct Want {
        int x, y;
        CShadeColors::Role role;
    } wants[] = {
        {1, 0, R::kBase},  {1, 1, R::kLight1}, {1, 2, R::kBase},  {1, 3, R::kDark1},
        {5, 0, R::kDark1}, {5, 1, R::kBase},   {5, 2, R::kDark1}, {5, 3, R::kDark2},
        {7, 2, R::kDark1}, {8, 1, R::kBase},   {8, 2, R::kDark1}, {9, 0, R::kDark1},
        {9, 1, R::kDark2}, {10, 2, R::kMiddleShadow},
    };
    // Column 5 shows the overlap: dark 1 on the top row, then base, dark 1 and dark 2 below, as
    // later strokes replace earlier ones.
    for (const Want& w : wants)
        EXPECT_EQ(At(px, w.x, w.y), w.role) << "pixel " << w.x << "," << w.y;
    // Light 2's row b-5 lies above the top edge; the widget clips it away.
    EXPECT_EQ(At(px, 3, -1), R::kLight2);
}

} // namespace
} // namespace velodar
