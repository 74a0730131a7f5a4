/*
 * Draws a patch progress bar from a lower/upper range and a position, with a percentage text
 * centred over it. SetPos clamps the position and refreshes the text through SetText, which
 * schedules a later paint. It repaints at once only when PatchBarExtent gives a new pixel width,
 * and resizeEvent forgets the cached width. paintEvent splits the client rectangle at the
 * position's fraction into a bar part and a back part.
 */
#include "patcher/PatchProgressCtrl.h"

#include <algorithm>

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

namespace velodar {

QString FormatPatchPercent(int64_t position, int64_t upper) {
    // The percentage is of upper alone and lower is not subtracted: position 512 with upper 1024
    // gives "50.0%", and an upper of 0 or less gives "0.0%" instead of dividing by zero.
    double percent = upper <= 0 ? 0.0 : static_cast<double>(position) * 100.0 / static_cast<double>(upper);
    return QString::asprintf("%.1f%%", percent);
}

int PatchBarExtent(int64_t position, int64_t lower, int64_t upper, int length) {
    if (upper <= lower)
        return 0;
    double fraction = static_cast<double>(position - lower) / static_cast<double>(upper - lower);
    // The cast truncates toward zero: position 30 in 0..120 over 200 pixels gives 0.25 x 200 = 50.
    return static_cast<int>(fraction * length);
}

CPatchProgressCtrl::CPatchProgressCtrl(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPatchProgressCtrl::SetRange(int64_t lower, int64_t upper) {
    m_lower = lower;
    m_upper = upper;
}

void CPatchProgressCtrl::GetRange(int64_t* lower, int64_t* upper) const {
    if (lower)
        *lower = m_lower;
    if (upper)
        *upper = m_upper;
}

int64_t CPatchProgressCtrl::SetPos(int64_t pos) {
    // The bar never runs past either end of its range (a host may send
    // more than it announced).
    if (m_lower < m_upper)
        pos = std::clamp(pos, m_lower, m_upper);
    int64_t previous = m_position;
    m_position = pos;
    SetText(FormatPatchPercent(pos, m_upper));
    // Comparing pixel widths rather than positions keeps many small SetPos calls from repainting
    // while the bar does not move.
    int width = PatchBarExtent(pos, m_lower, m_upper, this->width());
    if (width != m_barWidth) {
        m_barWidth = width;
        ++m_immediateRepaints;
        repaint();
    }
    return previous;
}

void CPatchProgressCtrl::ShowWithRange(int64_t n) {
    if (n == 0)
        return;
    show();
    SetRange(0, n);
    SetPos(0);
}

void CPatchProgressCtrl::SetText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CPatchProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // -1 matches no extent, so the first SetPos after a resize always repaints at the new size.
    m_barWidth = -1;
}

void CPatchProgressCtrl::paintEvent(QPaintEvent*) {
    if (m_lower >= m_upper)
        return;
    // Qt paints every widget through its own off-screen backing store, so
    // drawing straight onto the widget does not flicker.
    QPainter p(this);
    const QColor bar = m_barColour.isValid() ? m_barColour : palette().color(QPalette::Highlight);
    const QColor back = m_backColour.isValid() ? m_backColour : palette().color(QPalette::Base);
    const double fraction = static_cast<double>(m_position - m_lower) / static_cast<double>(m_upper - m_lower);
    const QRect client = rect();
    QRect barRect, backRect;
    if (m_vertical) {
        // The bar grows up from the bottom: height 20 at fraction 0.25 puts y at top + 15, so the
        // bar takes the lowest 5 rows.
        int y = client.top() + client.height() - static_cast<int>(client.height() * fraction);
        barRect = QRect(QPoint(client.left(), y), client.bottomRight());
        backRect = QRect(client.topLeft(), QPoint(client.right(), y - 1));
    } else {
        int x = client.left() + static_cast<int>(client.width() * fraction);
        barRect = QRect(client.topLeft(), QPoint(x - 1, client.bottom()));
        backRect = QRect(QPoint(x, client.top()), client.bottomRight());
    }
    p.fillRect(barRect, bar);
    p.fillRect(backRect, back);

    if (!m_showText || m_vertical)
        return;
    QString text = m_text.isEmpty() ? QString::asprintf("%d%%", static_cast<int>(fraction * 100)) : m_text;
    p.setClipRect(barRect);
    p.setPen(back);
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.setClipRect(backRect);
    p.setPen(bar);
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace velodar
