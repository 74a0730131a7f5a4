// The geometry and colour rules of the splitter, the icon list box and the
// small labels, without a window.

#include "controls/skin/IconListMetrics.h"
#include "controls/skin/LabelLogic.h"
#include "controls/skin/SplitterLogic.h"
#include "controls/skin/WebLink.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velodar {
namespace {

// The test expects a rectangle taller than wide to be vertical, and a square (20 by 20) to be
// horizontal, so a tie goes to horizontal. CreateRect keeps the left and top edges and cuts the
// bar to 4 pixels across: {50,0,60,300} becomes right 54, and {0,70,300,80} becomes bottom 74.
TEST(SplitterLogic, CreationRectFixesOrientationAndThickness) {
    EXPECT_EQ(SplitterLogic::OrientationFor({0, 0, 10, 300}), SplitterOrientation::Vertical);
    EXPECT_EQ(SplitterLogic::CreateRect({50, 0, 60, 300}), (PixelRect{50, 0, 54, 300}));
    EXPECT_EQ(SplitterLogic::OrientationFor({0, 0, 300, 10}), SplitterOrientation::Horizontal);
    EXPECT_EQ(SplitterLogic::CreateRect({0, 70, 300, 80}), (PixelRect{0, 70, 300, 74}));
    EXPECT_EQ(SplitterLogic::OrientationFor({0, 0, 20, 20}), SplitterOrientation::Horizontal);
}

// The drag starts at the bar's centre, (100 + 104) / 2 = 102, and StartValue takes x for a
// vertical bar. A point of 137 lies inside the 0..400 parent, so LimitDrag leaves it as it is and
// Delta gives 137 - 102 = 35.
TEST(SplitterLogic, DragLimitAndDelta) {
    const PixelRect parent{0, 0, 400, 300};
    const PixelRect bar{100, 0, 104, 300};
    const SplitterPoint start = SplitterLogic::DragStart(SplitterOrientation::Vertical, bar);
    EXPECT_EQ(start.x, 102);
    const int s = SplitterLogic::StartValue(SplitterOrientation::Vertical, start);
    EXPECT_EQ(SplitterLogic::Delta(SplitterOrientation::Vertical, SplitterLogic::LimitDrag({137, 5}, parent), s), 35);
    // Past either edge the line stops 20 pixels inside.
    EXPECT_EQ(SplitterLogic::LimitDrag({500, 999}, parent).x, 380);
    // A y of 999 lies past the parent's bottom of 300, yet this call hands it back unchanged.
    EXPECT_EQ(SplitterLogic::LimitDrag({500, 999}, parent).y, 999);
    // From -50 the line stops at 0 + 20.
    EXPECT_EQ(SplitterLogic::LimitDrag({-50, 0}, parent).x, 20);
    // MoveBarTo centres the 4-pixel bar on the point: 137 - 2 = 135 to 135 + 4 = 139, and the
    // height stays the same.
    EXPECT_EQ(SplitterLogic::MoveBarTo(SplitterOrientation::Vertical, bar, {137, 0}), (PixelRect{135, 0, 139, 300}));
    // A horizontal bar moves along y instead: 60 - 2 = 58 to 62, with x kept.
    EXPECT_EQ(SplitterLogic::MoveBarTo(SplitterOrientation::Horizontal, {0, 70, 300, 74}, {0, 60}),
              (PixelRect{0, 58, 300, 62}));
}

// The test expects side 1 to move the right edge by the delta (100 + 35 = 135) and side 2 to move
// the left edge (104 + 35 = 139). Any other side, 3 here, leaves the pane as it was.
TEST(SplitterLogic, ChangeWidthSides) {
    const PixelRect pane{0, 0, 100, 50};
    EXPECT_EQ(SplitterLogic::ChangeWidth(pane, 35, 1), (PixelRect{0, 0, 135, 50}));
    EXPECT_EQ(SplitterLogic::ChangeWidth({104, 0, 300, 50}, -35, 2), (PixelRect{139, 0, 300, 50}));
    EXPECT_EQ(SplitterLogic::ChangeWidth(pane, 35, 3), pane);
}

TEST(IconListMetrics, HeightsAndColumns) {
    // A one-line text lower than a 16-pixel icon: 16 + 4.
    EXPECT_EQ(IconListMetrics::ItemHeight(13, true, 16), 20);
    // A text of 30, taller than the icon, sets the height: 30 + 4.
    EXPECT_EQ(IconListMetrics::ItemHeight(30, true, 16), 34);
    // Without an image list only the text counts: 13 + 4.
    EXPECT_EQ(IconListMetrics::ItemHeight(13, false, 0), 17);
    // With an image list the text starts at the icon width of 16 plus 6. Without one it starts at
    // 0.
    EXPECT_EQ(IconListMetrics::TextLeft(true, 16), 22);
    EXPECT_EQ(IconListMetrics::TextLeft(false, 16), 0);

    const PixelRect item{0, 40, 200, 60};
    // The icon cell covers the item's full height, from its left edge to the text start of 22.
    const PixelRect icon = IconListMetrics::IconRect(item, true, 16, 16);
    EXPECT_EQ(icon, (PixelRect{0, 40, 22, 60}));
    EXPECT_EQ(IconListMetrics::TextColumn(item, icon), (PixelRect{22, 40, 200, 60}));
    // Without an image list the text starts at the item's left edge.
    EXPECT_EQ(IconListMetrics::TextColumn(item, IconListMetrics::IconRect(item, false, 16, 16)), item);
    // A 50 by 13 text sits at the column's left edge of 22 and ends at 72. It is centred in the
    // 20-pixel row: 40 + (20 - 13) / 2 = 43, since 3.5 truncates to 3, and 43 + 13 = 56.
    EXPECT_EQ(IconListMetrics::CentredText(item, {22, 40, 200, 60}, 50, 13), (PixelRect{22, 43, 72, 56}));
}

// The rectangle is 100 by 20 and the text is 60 by 14. Left keeps 10 and ends at 70. Centre starts
// at 10 + (100 - 60) / 2 = 30. Right starts at 110 - 60 = 50. The last argument set to true
// centres the text vertically at 20 + (20 - 14) / 2 = 23. When it is false the top stays at 20.
TEST(LabelLogic, FitToText) {
    const PixelRect r{10, 20, 110, 40};
    EXPECT_EQ(LabelLogic::FitToText(r, 60, 14, LabelAlign::Left, false), (PixelRect{10, 20, 70, 34}));
    EXPECT_EQ(LabelLogic::FitToText(r, 60, 14, LabelAlign::Centre, false), (PixelRect{30, 20, 90, 34}));
    EXPECT_EQ(LabelLogic::FitToText(r, 60, 14, LabelAlign::Right, true), (PixelRect{50, 23, 110, 37}));
}

TEST(LabelLogic, FadeColourSteps) {
    const QRgb box = qRgb(210, 210, 210), final = qRgb(0, 0, 60);
    EXPECT_EQ(LabelLogic::FadeColour(box, final, 90, 0), box);
    // Time counts in whole 10 ms steps out of the third argument, so 9 ms is still step 0 and
    // gives the box colour.
    EXPECT_EQ(LabelLogic::FadeColour(box, final, 90, 9), box);
    // Halfway at 450 ms of 900.
    EXPECT_EQ(LabelLogic::FadeColour(box, final, 90, 450), qRgb(105, 105, 135));
    // 149 / 90 * 45 = 74.5 is truncated towards the box colour.
    EXPECT_EQ(qRed(LabelLogic::FadeColour(box, qRgb(61, 0, 0), 90, 450)), 136);
    // Step 89 of 90: red is 210 - 210 * 89 / 90, where 207.67 truncates to 207, giving 3. Blue is
    // 210 - 150 * 89 / 90, where 148.33 truncates to 148, giving 62.
    EXPECT_EQ(LabelLogic::FadeColour(box, final, 90, 899), qRgb(0 + 3, 3, 62));
    EXPECT_EQ(LabelLogic::FadeColour(box, final, 90, 900), final);
    // With zero steps the final colour shows at once.
    EXPECT_EQ(LabelLogic::FadeColour(box, final, 0, 0), final);
    // Fading towards a lighter colour works the same way.
    EXPECT_EQ(LabelLogic::FadeColour(qRgb(6, 60, 60), qRgb(200, 200, 250), 10, 50), qRgb(103, 130, 155));
}

TEST(WebLink, OnlyWebAddressesAreOpenable) {
    // The scheme is matched in any case. Other schemes, bare paths, an http scheme with no host
    // and the empty string are all refused.
    EXPECT_TRUE(WebLink::IsOpenable(QStringLiteral("http://www.example.com/help")));
    EXPECT_TRUE(WebLink::IsOpenable(QStringLiteral("HTTPS://example.com")));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "app:START",
                            "/usr/bin/xterm", "http://", "vel://|file|a|b|c|1|/", ""})
        EXPECT_FALSE(WebLink::IsOpenable(QString::fromUtf8(bad))) << bad;
}

// The texts speak the program's language: no English is left in any of
// them (the one a missing browser gives included), and a code outside the
// table still names its number.
TEST(WebLink, ErrorTextsAreKorean) {
    EXPECT_EQ(HyperlinkErrorText(kLinkNoAssociation),
              QStringLiteral("이 주소를 열 수 있는 프로그램(웹 브라우저)이 없습니다."));
    // Code 26 has its own text in the table. Code 77 lies outside it, so it falls back to a
    // general text that carries the number.
    EXPECT_EQ(HyperlinkErrorText(26), QStringLiteral("공유 위반이 일어났습니다."));
    EXPECT_EQ(HyperlinkErrorText(77), QStringLiteral("알 수 없는 오류(77)가 일어났습니다."));
    // Every code from -1 to 40 must give a non-empty text with no Latin letter once "DDE" is taken
    // out.
    for (int code = -1; code <= 40; ++code) {
        QString text = HyperlinkErrorText(code);
        EXPECT_FALSE(text.isEmpty()) << code;
        text.remove(QStringLiteral("DDE"));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << code << " " << text.toStdString();
    }
}

} // namespace
} // namespace velodar
