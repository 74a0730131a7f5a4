#include "controls/report/GifAnimator.h"

#include <algorithm>

#include <QPainter>

namespace velodar {

uint32_t CGifAnimator::DelayMs(uint32_t delay) {
    return delay < 5 ? 100u : delay * 10u;
}

bool CGifAnimator::Prepare(QSize size, QColor fill, QColor background) {
    Clear();
    // The decoder refuses pictures above 256 MB as well; a file's logical
    // screen of up to 65535 x 65535 must not make a canvas of 17 GB.
    constexpr qint64 kMaxPixels = 64 * 1024 * 1024;
    if (size.isEmpty() || static_cast<qint64>(size.width()) * size.height() > kMaxPixels)
        return false;
    m_canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (m_canvas.isNull())
        return false;
    m_canvas.fill(fill);
    m_background = background;
    return true;
}

// Straight into the canvas's pixels: a painter costs more to set up than
// the few pixels of a frame take to fill, on every frame of a playing picture.
void CGifAnimator::FillRect(const QRect& rect, QColor colour) {
    const QRect r = rect.intersected(m_canvas.rect());
    if (r.isEmpty())
        return;
    const QRgb pixel = qPremultiply(colour.rgba());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, pixel);
    }
}

void CGifAnimator::SetFrames(std::vector<Frame> frames) {
    m_frames = std::move(frames);
    m_current = 0;
    m_saved = QImage();
}

void CGifAnimator::Clear() {
    m_canvas = QImage();
    m_frames.clear();
    m_current = 0;
    m_saved = QImage();
    m_background = Qt::white;
}

void CGifAnimator::ApplyDisposal() {
    if (m_frames.empty() || m_canvas.isNull())
        return;
    const Frame& f = Current();
    if (f.disposal == 2) {
        FillRect(f.rect, m_background);
    } else if (f.disposal == 3 && !m_saved.isNull()) {
        QPainter p(&m_canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(f.rect.topLeft(), m_saved);
        m_saved = QImage();
    }
}

void CGifAnimator::RenderCurrent() {
    if (m_frames.empty() || m_canvas.isNull())
        return;
    const Frame& f = Current();
    if (f.disposal == 3)
        m_saved = m_canvas.copy(f.rect);
    QPainter p(&m_canvas);
    // A decoder gives either the whole logical screen with the frame at its
    // offset, or the frame alone; either way only the frame's rectangle is
    // drawn, and its transparent pixels let the canvas show through.
    if (f.image.size() == m_canvas.size() && f.image.size() != f.rect.size())
        p.drawImage(f.rect, f.image, f.rect);
    else
        p.drawImage(f.rect, f.image);
}

void CGifAnimator::Advance() {
    if (m_frames.empty())
        return;
    if (++m_current >= FrameCount()) {
        m_current = 0;
        if (!m_canvas.isNull())
            m_canvas.fill(m_background);
    }
}

void CGifAnimator::RenderStill(const QImage& picture) {
    if (m_canvas.isNull() || picture.isNull())
        return;
    QPainter p(&m_canvas);
    p.drawImage(QRect(QPoint(0, 0), m_canvas.size()), picture);
}

} // namespace velodar
