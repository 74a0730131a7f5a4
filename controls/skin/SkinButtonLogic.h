#pragma once
// The rules of the skinned button that do not need a window: which kind a
// button template style makes, which state picture a paint shows, where the
// caption goes and how the check state follows a request. Pure functions.

#include "controls/skin/PixelRect.h"

namespace velodar {

enum class SkinPicture { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3, Focus = 4 };
constexpr int kSkinPictureCount = 5;

struct SkinButtonKind {
    static constexpr int Push = 0;
    static constexpr int Check = 2;
    static constexpr int Radio = 4;
};

// Drawing modes of a state picture.
struct SkinDrawMode {
    static constexpr int Natural = 0;  // the picture's top-left part, unscaled
    static constexpr int Stretch = 1;
    static constexpr int Tile = 2;
};

// Edge styles drawn around the face when the button's edge flag is set.
constexpr int kSkinEdgeRaised = 0x05;
constexpr int kSkinEdgeSunken = 0x0A;

struct SkinButtonState {
    bool disabled = false;
    bool selected = false;  // pushed: the mouse or space holds it down
    bool checked = false;
    bool hover = false;
    bool focus = false;
    bool has[kSkinPictureCount] = {};  // which state pictures were loaded
};

struct SkinButtonPaint {
    SkinPicture picture = SkinPicture::Normal;
    bool faceOnly = false;  // the chosen picture is missing: plain button face
    int edgeStyle = kSkinEdgeRaised;
    int captionShift = 0;  // the caption moves by (shift, shift) when pushed
};

// Kind from the low byte of a button template style: automatic check box,
// automatic radio button, anything else a push button.
int SkinKindFromStyle(unsigned style);

SkinButtonPaint ChooseSkinPaint(const SkinButtonState& state);

// Caption area of a button rectangle: inset by textOffset + 2 on the left and
// right, then moved by the paint's caption shift.
PixelRect SkinCaptionRect(const PixelRect& button, int textOffset, int captionShift);

int ClampSkinDrawMode(int mode);
// The inset is a 16-bit quantity that is never negative.
int ClampSkinTextOffset(int offset);

// Check state after a set-check request: a push button is never checked.
int SkinCheckAfterSet(int kind, int requested);

} // namespace velodar
