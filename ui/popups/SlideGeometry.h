#pragma once
// Where a sliding popup comes out of the desktop's panel and how it moves:
// the panel's rectangle from the screen, which edge it stands on, the step
// arithmetic of a slide and the rectangles along the way. Plain values, no
// window: the popups and their tests share them.

namespace velodar {

// A window rectangle: position and size.
struct CPopupRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CPopupRect&) const = default;
};

// The panel's rectangle by its edges; right and bottom lie just outside.
struct CPanelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const CPanelRect&) const = default;
};

// Where the panel stands, and so where the popup comes from.
enum EPlacement { kPlaceLeft = 0, kPlaceTop = 1, kPlaceRight = 2, kPlaceBottom = 3 };

// The panel is what the screen's full geometry has and its available
// geometry lacks. With more than one panel the bottom one wins, then top,
// left, right. Without any the popup slides up from the bottom edge: the
// panel is a band of no height just below the screen.
CPanelRect PanelRect(const CPopupRect& screen, const CPopupRect& available);

// The panel the popup comes out of, given where the tray icon is (an empty
// rectangle: not known). A panel that covers the icon stays; otherwise
// (the icon's panel reserves no screen space, or stands elsewhere) the
// popup comes out beside the icon: the band along the screen edge nearest
// the icon, reaching to the icon's inner side, becomes the panel.
CPanelRect PanelBesideTray(const CPanelRect& panel, const CPopupRect& screen, const CPopupRect& trayIcon);

struct CPlacement {
    EPlacement placement = kPlaceBottom;
    int distance = 0; // how far the popup slides: the skin's height or width
};

// A panel spanning the screen's width (each end within `tolerance` pixels)
// lies along the top or the bottom and the popup slides its height; any
// other stands at the left or right edge and the popup slides its width.
CPlacement FindPlacement(const CPanelRect& panel, const CPopupRect& screen, int tolerance, int skinWidth,
                         int skinHeight);

struct CSlideTiming {
    int steps = 1;
    int delayMs = 0;   // between two steps
    int increment = 0; // pixels per step
    bool operator==(const CSlideTiming&) const = default;
};

// steps = min(time / step / 2, distance), at least one (a missing skin has
// no distance), delay = time / steps, increment = distance / steps.
CSlideTiming SlideTiming(int timeMs, int stepMs, int distance);

// The rectangle a popup of the skin's size starts from (nothing of it
// showing yet) and the one it has when fully out.
CPopupRect StartRect(EPlacement placement, const CPanelRect& panel, int skinWidth, int skinHeight);
CPopupRect ShownRect(EPlacement placement, const CPanelRect& panel, int skinWidth, int skinHeight);

// One step out; true once the popup is fully out. The last step stops at
// the skin's size, so the popup ends exactly on its shown rectangle.
bool AppearStep(EPlacement placement, CPopupRect& rect, int increment, int skinWidth, int skinHeight);
// One step back; true once nothing of the popup is left.
bool HideStep(EPlacement placement, CPopupRect& rect, int increment);

} // namespace velodar
