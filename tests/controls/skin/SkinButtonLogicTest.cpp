/*
 * Tests the pure rules of the skinned button that need no widget. These are the button kind read
 * from style bits, the choice of picture, edge and caption shift from a SkinButtonState, the
 * caption rectangle, and the clamping of draw mode, text offset and check value. SkinButtonState
 * carries flags for hover, focus, selected, checked and disabled, plus a `has` array that marks
 * which pictures exist. Each picture case starts from a state where every picture exists and
 * changes one or two fields.
 */
#include "controls/skin/SkinButtonLogic.h"

#include <gtest/gtest.h>

namespace velodar {
namespace {

// Only the low bits decide the kind. 3 is Check and 9 is Radio. 0xB holds both patterns and gives
// Check, so the check test comes first. The high bits of 0x50010003 and 0x50010009 change nothing,
// and 4 and 6 fall back to Push.
TEST(SkinButtonLogic, KindFromTemplateStyle) {
    struct Case {
        unsigned style;
        int kind;
    } cases[] = {
        {0x0, SkinButtonKind::Push},          {0x1, SkinButtonKind::Push},   // default push
        {0x3, SkinButtonKind::Check},         {0x6, SkinButtonKind::Push},   // auto 3-state
        {0x9, SkinButtonKind::Radio},         {0xB, SkinButtonKind::Check},  // (t & 3) == 3 first
        {0x50010003, SkinButtonKind::Check},  {0x50010009, SkinButtonKind::Radio},
        {0x4, SkinButtonKind::Push},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinKindFromStyle(c.style), c.kind) << std::hex << c.style;
}

// This is the starting state for every picture case: every slot of `has` is set and no flag is on.
SkinButtonState All() {
    SkinButtonState s;
    for (bool& h : s.has)
        h = true;
    return s;
}

TEST(SkinButtonLogic, PictureChoice) {
    struct Case {
        const char* name;
        SkinButtonState state;
        SkinPicture picture;
        bool faceOnly;
        int edge;
        int shift;
    };
    // `with` takes the state by value, changes the copy and returns it, so `all` itself stays
    // untouched for the next case.
    auto with = [](SkinButtonState s, auto f) {
        f(s);
        return s;
    };
    const SkinButtonState all = All();
    // The cases show that disabled beats checked, selected with hover gives Pressed, and hover
    // beats focus. A Pressed picture always comes with a sunken edge and a caption shift of 1.
    // has[2] guards the hover picture and has[0] the normal one. Without a normal picture only the
    // face is drawn and hover is ignored.
    const Case cases[] = {
        {"normal", all, SkinPicture::Normal, false, kSkinEdgeRaised, 0},
        {"hover", with(all, [](auto& s) { s.hover = true; }), SkinPicture::Hover, false, kSkinEdgeRaised, 0},
        {"hover beats focus", with(all, [](auto& s) { s.hover = s.focus = true; }), SkinPicture::Hover, false,
         kSkinEdgeRaised, 0},
        {"focus", with(all, [](auto& s) { s.focus = true; }), SkinPicture::Focus, false, kSkinEdgeRaised, 0},
        {"pushed", with(all, [](auto& s) { s.selected = s.hover = true; }), SkinPicture::Pressed, false,
         kSkinEdgeSunken, 1},
        {"checked", with(all, [](auto& s) { s.checked = true; }), SkinPicture::Pressed, false, kSkinEdgeSunken, 1},
        {"disabled beats checked", with(all, [](auto& s) { s.disabled = s.checked = true; }),
         SkinPicture::Disabled, false, kSkinEdgeRaised, 0},
        {"no hover picture", with(all, [](auto& s) { s.hover = true; s.has[2] = false; }), SkinPicture::Normal,
         false, kSkinEdgeRaised, 0},
        {"no normal: hover unused", with(all, [](auto& s) { s.hover = true; s.has[0] = false; }),
         SkinPicture::Normal, true, kSkinEdgeRaised, 0},
        {"no pictures", with(all, [](auto& s) { for (bool& h : s.has) h = false; s.selected = true; }),
         SkinPicture::Pressed, true, kSkinEdgeSunken, 1},
    };
    for (const Case& c : cases) {
        const SkinButtonPaint p = ChooseSkinPaint(c.state);
        EXPECT_EQ(p.picture, c.picture) << c.name;
        EXPECT_EQ(p.faceOnly, c.faceOnly) << c.name;
        EXPECT_EQ(p.edgeStyle, c.edge) << c.name;
        EXPECT_EQ(p.captionShift, c.shift) << c.name;
    }
}

TEST(SkinButtonLogic, CaptionRectInsetAndShift) {
    const PixelRect button{0, 0, 80, 26};
    // With offset 0 the caption is inset 2 pixels on each side: 2 to 80 - 2 = 78.
    EXPECT_EQ(SkinCaptionRect(button, 0, 0), (PixelRect{2, 0, 78, 26}));
    // Offset 4: six pixels narrower on each side.
    EXPECT_EQ(SkinCaptionRect(button, 4, 0), (PixelRect{6, 0, 74, 26}));
    // A shift of 1 moves the whole rectangle one pixel right and one down: 6 to 7, 0 to 1, 74 to
    // 75, 26 to 27.
    EXPECT_EQ(SkinCaptionRect(button, 4, 1), (PixelRect{7, 1, 75, 27}));
}

TEST(SkinButtonLogic, ClampsAndCheckRules) {
    // The draw mode clamps to 0..2 and the text offset to 0..0xFFFF.
    EXPECT_EQ(ClampSkinDrawMode(-3), 0);
    EXPECT_EQ(ClampSkinDrawMode(1), 1);
    EXPECT_EQ(ClampSkinDrawMode(9), 2);
    EXPECT_EQ(ClampSkinTextOffset(-4), 0);
    EXPECT_EQ(ClampSkinTextOffset(4), 4);
    EXPECT_EQ(ClampSkinTextOffset(70000), 0xFFFF);
    // A push button always ends up unchecked. A check box turns any non-zero value into 1, and a
    // radio keeps 0.
    EXPECT_EQ(SkinCheckAfterSet(SkinButtonKind::Push, 1), 0);
    EXPECT_EQ(SkinCheckAfterSet(SkinButtonKind::Check, 7), 1);
    EXPECT_EQ(SkinCheckAfterSet(SkinButtonKind::Radio, 0), 0);
}

} // namespace
} // namespace velodar
