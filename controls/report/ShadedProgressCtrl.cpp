#include "controls/report/ShadedProgressCtrl.h"

#include <QPainter>

namespace velodar {

CShadedProgressCtrl::CShadedProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    m_base = palette().color(QPalette::Highlight);
    setTextVisible(false);
}

void CShadedProgressCtrl::SetBarColor(QColor color) {
    m_base = color;
    repaint();
}

CShadeColors CShadedProgressCtrl::Colors() const {
    // The palette's Shadow is the darkest 3D shade, its Dark the button shadow.
    return CShadeColors(m_base.rgb(), palette().color(QPalette::Shadow).rgb(), palette().color(QPalette::Dark).rgb());
}

void CShadedProgressCtrl::paintEvent(QPaintEvent*) {
    // Qt composes the widget off screen and shows it in one copy.
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, palette().color(QPalette::Button));
    const CShadeColors colors = Colors();
    const int filled = CShadeColors::FilledWidth(value(), minimum(), maximum(), client.width());
    if (filled <= 0)
        return;
    const int l = client.left();
    const int t = client.top();
    const int r = l + filled;
    const int b = t + client.height();
    p.fillRect(QRect(l, t, filled, client.height()), QColor(colors.Color(CShadeColors::kLight3)));
    for (const CShadeColors::Span& s : CShadeColors::BevelStrokes(l, t, r, b))
        p.fillRect(s.rect, QColor(colors.Color(s.role)));
}

} // namespace velodar
