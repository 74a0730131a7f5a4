/*
 * Pure helpers that SkinButton calls: the kind from a style, the paint plan from a state snapshot,
 * the caption rectangle and the clamps. None keeps state.
 */
#include "controls/skin/SkinButtonLogic.h"

#include <algorithm>

namespace velodar {

int SkinKindFromStyle(unsigned style) {
    const unsigned t = style & 0xFFu;
    // Check is tested first, so a low byte of 0x0B, which holds the bits of both 3 and 9, counts
    // as a check box.
    if ((t & 3u) == 3u)
        return SkinButtonKind::Check;
    if ((t & 9u) == 9u)
        return SkinButtonKind::Radio;
    return SkinButtonKind::Push;
}

SkinButtonPaint ChooseSkinPaint(const SkinButtonState& s) {
    SkinButtonPaint p;
    auto has = [&](SkinPicture pic) { return s.has[static_cast<int>(pic)]; };
    // Disabled wins over pushed or checked; a checked button shows the pressed picture with a
    // sunken edge and a shifted caption.
    if (s.disabled) {
        p.picture = SkinPicture::Disabled;
        p.edgeStyle = kSkinEdgeRaised;
    } else if (s.selected || s.checked) {
        p.picture = SkinPicture::Pressed;
        p.edgeStyle = kSkinEdgeSunken;
        p.captionShift = 1;
    } else {
        p.edgeStyle = kSkinEdgeRaised;
        p.picture = SkinPicture::Normal;
        // Without a normal picture the hover and focus looks are not used
        // either, so a half-skinned button does not flicker between a picture
        // and the bare face.
        if (has(SkinPicture::Normal)) {
            if (s.hover && has(SkinPicture::Hover))
                p.picture = SkinPicture::Hover;
            else if (s.focus && has(SkinPicture::Focus))
                p.picture = SkinPicture::Focus;
        }
    }
    // Example: a checked button without a pressed picture paints the bare face, still sunken and
    // shifted.
    p.faceOnly = !has(p.picture);
    return p;
}

PixelRect SkinCaptionRect(const PixelRect& button, int textOffset, int captionShift) {
    PixelRect t = button;
    t.left += textOffset + 2;
    t.right -= textOffset + 2;
    t.Offset(captionShift, captionShift);
    return t;
}

int ClampSkinDrawMode(int mode) { return std::clamp(mode, 0, 2); }

int ClampSkinTextOffset(int offset) { return std::clamp(offset, 0, 0xFFFF); }

int SkinCheckAfterSet(int kind, int requested) {
    if (kind == SkinButtonKind::Push)
        return 0;
    return requested != 0 ? 1 : 0;
}

} // namespace velodar
