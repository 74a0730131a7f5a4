#pragma once
// The colour maths and bevel strokes of the shaded progress bar. Colours are
// QRgb (0xAARRGGBB, alpha ignored). Plain, no widgets.

#include <QRect>
#include <QRgb>

#include <vector>

namespace velodar {

class CShadeColors {
public:
    static constexpr int kStep = 51;

    // Every channel +51 when it stays at most 255, else unchanged.
    static QRgb Lighten(QRgb c);
    // Every channel -51 when it is at least 51, else unchanged.
    static QRgb Darken(QRgb c);
    // Per channel: shadow + (darkShadow - shadow) / 2 (halved toward zero), modulo 256.
    static QRgb MiddleShadow(QRgb shadow, QRgb darkShadow);

    enum Role { kBase, kLight1, kLight2, kLight3, kDark1, kDark2, kDarkShadow, kMiddleShadow, kShadow, kRoleCount };

    CShadeColors(QRgb base, QRgb darkShadow, QRgb shadow);
    QRgb Color(Role role) const { return m_colors[role]; }

    // One stroke of the bevel: the pixels of rect take the role's colour.
    struct Span {
        Role role;
        QRect rect;
    };

    // The bevel of a filled part with left l, top t, right r and bottom b
    // (r and b exclusive), in drawing order: a later span wins where they
    // overlap. A line includes its start point and excludes its end point.
    static std::vector<Span> BevelStrokes(int l, int t, int r, int b);

    // Right edge of the filled part: (pos - lower) * width / (upper - lower)
    // in floating point, truncated; 0 when the bounds are equal.
    static int FilledWidth(int pos, int lower, int upper, int width);

private:
    QRgb m_colors[kRoleCount];
};

} // namespace velodar
