/*
 * Derives the shades of a progress bar from one base colour and two palette shadows, and lists the
 * bevel strokes to paint with them. The constructor fills one colour per Role, each light or dark
 * shade built on the one before it. BevelStrokes turns the edge coordinates into one-pixel-wide
 * rectangles, each tagged with the Role whose colour the painter looks up.
 */
#include "controls/report/ShadeColors.h"

#include <cmath>

namespace velodar {

namespace {

// Example: a channel of 204 becomes 255 while 205 stays 205; Down turns 51 into 0 and leaves 50 as
// it is.
int Up(int v) { return v + CShadeColors::kStep <= 255 ? v + CShadeColors::kStep : v; }
int Down(int v) { return v >= CShadeColors::kStep ? v - CShadeColors::kStep : v; }
int Mid(int shadow, int dark) { return (shadow + (dark - shadow) / 2) & 0xFF; }

// The pixels a line from (x0, y0) to (x1, y1) draws, end point excluded.
// Every stroke of the bevel is horizontal or vertical.
QRect LinePixels(int x0, int y0, int x1, int y1) {
    if (y0 == y1) {
        if (x1 == x0)
            return QRect();
        // A leftward line runs from x0 back to x1 + 1: (5,y) to (2,y) gives columns 3 to 5. Any
        // line with y0 != y1 is taken as vertical at x0.
        return x1 > x0 ? QRect(x0, y0, x1 - x0, 1) : QRect(x1 + 1, y0, x0 - x1, 1);
    }
    return y1 > y0 ? QRect(x0, y0, 1, y1 - y0) : QRect(x0, y1 + 1, 1, y0 - y1);
}

} // namespace

QRgb CShadeColors::Lighten(QRgb c) { return qRgb(Up(qRed(c)), Up(qGreen(c)), Up(qBlue(c))); }

QRgb CShadeColors::Darken(QRgb c) { return qRgb(Down(qRed(c)), Down(qGreen(c)), Down(qBlue(c))); }

QRgb CShadeColors::MiddleShadow(QRgb shadow, QRgb darkShadow) {
    return qRgb(Mid(qRed(shadow), qRed(darkShadow)), Mid(qGreen(shadow), qGreen(darkShadow)),
                Mid(qBlue(shadow), qBlue(darkShadow)));
}

CShadeColors::CShadeColors(QRgb base, QRgb darkShadow, QRgb shadow) {
    // qRgb rebuilds each given colour with full alpha, so the caller's alpha is dropped.
    m_colors[kBase] = qRgb(qRed(base), qGreen(base), qBlue(base));
    m_colors[kLight1] = Lighten(base);
    // Each step lightens the one before: base (0,120,215) gives Light1 (51,171,215), Light2
    // (102,222,215) and Light3 (153,222,215), since a channel that would pass 255 stays.
    m_colors[kLight2] = Lighten(m_colors[kLight1]);
    m_colors[kLight3] = Lighten(m_colors[kLight2]);
    m_colors[kDark1] = Darken(base);
    m_colors[kDark2] = Darken(m_colors[kDark1]);
    m_colors[kDarkShadow] = qRgb(qRed(darkShadow), qGreen(darkShadow), qBlue(darkShadow));
    m_colors[kShadow] = qRgb(qRed(shadow), qGreen(shadow), qBlue(shadow));
    m_colors[kMiddleShadow] = MiddleShadow(shadow, darkShadow);
}

std::vector<CShadeColors::Span> CShadeColors::BevelStrokes(int l, int t, int r, int b) {
    std::vector<Span> s;
    auto line = [&s](Role role, int x0, int y0, int x1, int y1) {
        QRect px = LinePixels(x0, y0, x1, y1);
        if (!px.isEmpty())
            s.push_back({role, px});
    };
    auto pixel = [&s](Role role, int x, int y) { s.push_back({role, QRect(x, y, 1, 1)}); };

    line(kLight1, l + 2, b - 4, r - 2, b - 4);
    line(kLight1, l + 2, t + 2, r - 2, t + 2);
    pixel(kLight1, l + 1, b - 3);
    pixel(kLight1, l + 1, t + 1);

    line(kLight2, l + 2, b - 5, r - 3, b - 5);
    line(kLight2, r - 3, b - 5, r - 3, t + 3);
    line(kLight2, r - 3, t + 3, l + 1, t + 3);
    pixel(kLight2, l + 1, b - 4);
    pixel(kLight2, l + 1, t + 2);

    line(kBase, l, b - 1, l, t);
    line(kBase, l, t, l + 2, t);
    pixel(kBase, l + 1, b - 2);
    line(kBase, l + 2, b - 3, r - 2, b - 3);
    line(kBase, l + 2, t + 1, r - 1, t + 1);

    line(kDark1, l + 2, b - 2, r - 2, b - 2);
    line(kDark1, r - 2, b - 2, r - 2, t + 1);
    line(kDark1, l + 2, t, r, t);
    pixel(kDark1, l + 1, b - 1);

    line(kDark2, l + 2, b - 1, r - 1, b - 1);
    line(kDark2, r - 1, b - 1, r - 1, t);

    // The two shadow columns lie at r and r + 1, to the right of the filled columns, from t to b.
    line(kMiddleShadow, r, t, r, b);
    line(kShadow, r + 1, t, r + 1, b);
    return s;
}

int CShadeColors::FilledWidth(int pos, int lower, int upper, int width) {
    if (upper == lower)
        return 0;
    // Example: pos 33 in the range 0 to 100 over width 50 gives 16.5, truncated to 16; a negative
    // result truncates toward zero.
    const double w = (static_cast<double>(pos) - lower) * width / (static_cast<double>(upper) - lower);
    return static_cast<int>(std::trunc(w));
}

} // namespace velodar
